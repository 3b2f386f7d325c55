/*
 * Stores a rotation as three angles plus an order. It converts the rotation to a matrix or a
 * quaternion, and decompose builds one back from a matrix. x, y, z and order are public and are
 * read directly.
 */
#pragma once
// A rotation as three angles in radians applied in the given order.
#include <maya/MVector.h>

class MMatrix;
class MQuaternion;

class MEulerRotation {
  public:
    enum RotationOrder { kXYZ, kYZX, kZXY, kXZY, kYXZ, kZYX };
    MEulerRotation() = default;
    MEulerRotation(double xx, double yy, double zz, RotationOrder o = kXYZ) : x(xx), y(yy), z(zz), order(o) {}
    MEulerRotation(const MVector& v, RotationOrder o = kXYZ) : x(v.x), y(v.y), z(v.z), order(o) {}
    MMatrix asMatrix() const;
    MQuaternion asQuaternion() const;
    MVector asVector() const { return {x, y, z}; }
    static MEulerRotation decompose(const MMatrix& m, RotationOrder order);

    double x = 0.0, y = 0.0, z = 0.0;
    RotationOrder order = kXYZ;
};
