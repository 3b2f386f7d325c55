/*
 * Holds a rotation as four doubles, defaulting to the identity (0, 0, 0, 1). It converts to and
 * from axis-angle form and to a matrix, and rotations compose with operator*.
 */
#pragma once
// A rotation as a unit quaternion (x, y, z imaginary, w real).
#include <maya/MVector.h>

class MMatrix;

class MQuaternion {
  public:
    MQuaternion() = default;
    MQuaternion(double xx, double yy, double zz, double ww) : x(xx), y(yy), z(zz), w(ww) {}
    MQuaternion(double angle, const MVector& axis);

    bool getAxisAngle(MVector& axis, double& angle) const;
    MQuaternion& setAxisAngle(const MVector& axis, double angle);
    MMatrix asMatrix() const;
    MQuaternion operator*(const MQuaternion& o) const;
    // Negates only the imaginary part; for a unit quaternion this equals the inverse.
    MQuaternion conjugate() const { return {-x, -y, -z, w}; }
    MQuaternion normal() const;
    MQuaternion inverse() const;
    // Compares components exactly, so q and -q, which give the same rotation, count as different.
    bool operator==(const MQuaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const MQuaternion& o) const { return !(*this == o); }
    // Any index above 2 returns w.
    double operator[](unsigned i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    double x = 0.0, y = 0.0, z = 0.0, w = 1.0;

    static const MQuaternion identity;
};
