/*
 * Float three-vector with length, normalizing, indexing and the usual arithmetic. Between two
 * vectors, * is the dot product and ^ the cross product, and a free operator lets a scalar be
 * written on the left.
 */
#pragma once
#include <maya/MTypes.h>
#include <cmath>

class MFloatMatrix;
class MVector;

// Three floats: a direction or a colour in float precision.
class MFloatVector {
  public:
    MFloatVector() = default;
    MFloatVector(float xx, float yy, float zz = 0.0f) : x(xx), y(yy), z(zz) {}
    MFloatVector(const float d[3]) : x(d[0]), y(d[1]), z(d[2]) {}
    MFloatVector(const MVector& v);

    float length() const { return std::sqrt(x * x + y * y + z * z); }
    // Divides each component by the length: (3,4,0) has length 5 and gives (0.6,0.8,0). A zero
    // vector is returned unchanged rather than divided by zero.
    MFloatVector normal() const { float l = length(); return l > 0 ? MFloatVector(x / l, y / l, z / l) : *this; }
    void normalize() { *this = normal(); }
    // 0 and 1 give x and y; every other index gives z.
    float operator[](unsigned i) const { return i == 0 ? x : (i == 1 ? y : z); }
    float& operator[](unsigned i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator()(unsigned i) const { return (*this)[i]; }

    MFloatVector operator+(const MFloatVector& o) const { return {x + o.x, y + o.y, z + o.z}; }
    MFloatVector operator-(const MFloatVector& o) const { return {x - o.x, y - o.y, z - o.z}; }
    MFloatVector operator-() const { return {-x, -y, -z}; }
    MFloatVector& operator+=(const MFloatVector& o) { x += o.x; y += o.y; z += o.z; return *this; }
    MFloatVector& operator-=(const MFloatVector& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    MFloatVector operator*(float s) const { return {x * s, y * s, z * s}; }
    MFloatVector operator/(float s) const { return {x / s, y / s, z / s}; }
    MFloatVector& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    MFloatVector& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
    float operator*(const MFloatVector& o) const { return x * o.x + y * o.y + z * o.z; }
    // Cross product in right-handed order: (1,0,0)^(0,1,0) = (0*0-0*1, 0*0-1*0, 1*1-0*0) =
    // (0,0,1).
    MFloatVector operator^(const MFloatVector& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    MFloatVector operator*(const MFloatMatrix& m) const;
    bool operator==(const MFloatVector& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const MFloatVector& o) const { return !(*this == o); }
    // Compares each component on its own against tol, not the distance between the vectors, so
    // (0,0,0) and (1e-5,1e-5,1e-5) are equivalent under the default tolerance.
    bool isEquivalent(const MFloatVector& o, float tol = 1e-5f) const
    {
        return std::fabs(x - o.x) <= tol && std::fabs(y - o.y) <= tol && std::fabs(z - o.z) <= tol;
    }

    float x = 0.0f, y = 0.0f, z = 0.0f;
};
inline MFloatVector operator*(float s, const MFloatVector& v) { return v * s; }
