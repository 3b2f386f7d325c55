/*
 * A float point of x, y, z and w, with w defaulting to 1, that supports distance, offset by a
 * vector and transformation by a float matrix.
 */
#pragma once
#include <maya/MFloatVector.h>

class MFloatMatrix;
class MPoint;

// A homogeneous point of floats.
class MFloatPoint {
  public:
    MFloatPoint() = default;
    MFloatPoint(float xx, float yy, float zz = 0.0f, float ww = 1.0f) : x(xx), y(yy), z(zz), w(ww) {}
    MFloatPoint(const MFloatVector& v) : x(v.x), y(v.y), z(v.z) {}
    MFloatPoint(const MPoint& p);

    // Uses only x, y and z; w takes no part in the distance.
    float distanceTo(const MFloatPoint& o) const
    {
        return std::sqrt((x - o.x) * (x - o.x) + (y - o.y) * (y - o.y) + (z - o.z) * (z - o.z));
    }
    // Indices 0 to 2 give x, y and z; every other index, not only 3, gives w.
    float operator[](unsigned i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    float& operator[](unsigned i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    MFloatVector operator-(const MFloatPoint& o) const { return {x - o.x, y - o.y, z - o.z}; }
    // Adding a vector keeps this point's w, while subtracting two points drops both w values and
    // yields a vector.
    MFloatPoint operator+(const MFloatVector& v) const { return {x + v.x, y + v.y, z + v.z, w}; }
    MFloatPoint operator*(const MFloatMatrix& m) const;
    bool operator==(const MFloatPoint& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const MFloatPoint& o) const { return !(*this == o); }

    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};
