/*
 * A plain vector of three public doubles, zero by default, with inline arithmetic. It supports
 * componentwise + and -, scaling by a double on either side, the dot product as operator* between
 * vectors and the cross product as operator^. Matrix products, conversions from MFloatVector and
 * MPoint, and angle are declared here but defined out of line.
 */
#pragma once
#include <maya/MTypes.h>
#include <cmath>

class MMatrix;
class MFloatVector;
class MPoint;

// Three doubles: a direction or an offset.
class MVector {
  public:
    MVector() = default;
    // z defaults to 0, so MVector(1, 2) is (1, 2, 0).
    MVector(double xx, double yy, double zz = 0.0) : x(xx), y(yy), z(zz) {}
    MVector(const double d[3]) : x(d[0]), y(d[1]), z(d[2]) {}
    MVector(const MFloatVector& v);
    MVector(const MPoint& p);

    double length() const { return std::sqrt(x * x + y * y + z * z); }
    // A zero-length vector is returned unchanged instead of being divided by zero, so (0, 0,
    // 0).normal() is (0, 0, 0), not NaN.
    MVector normal() const { double l = length(); return l > 0 ? MVector(x / l, y / l, z / l) : *this; }
    void normalize() { *this = normal(); }
    double operator[](unsigned i) const { return i == 0 ? x : (i == 1 ? y : z); }
    // Any index of 2 or more selects z, so v[7] reads or writes z.
    double& operator[](unsigned i) { return i == 0 ? x : (i == 1 ? y : z); }
    double operator()(unsigned i) const { return (*this)[i]; }

    MVector operator+(const MVector& o) const { return {x + o.x, y + o.y, z + o.z}; }
    MVector operator-(const MVector& o) const { return {x - o.x, y - o.y, z - o.z}; }
    MVector operator-() const { return {-x, -y, -z}; }
    MVector& operator+=(const MVector& o) { x += o.x; y += o.y; z += o.z; return *this; }
    MVector& operator-=(const MVector& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    MVector operator*(double s) const { return {x * s, y * s, z * s}; }
    MVector operator/(double s) const { return {x / s, y / s, z / s}; }
    MVector& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
    double operator*(const MVector& o) const { return x * o.x + y * o.y + z * o.z; }
    // ^ binds more loosely than + and ==, so write (a ^ b) + c with the parentheses.
    MVector operator^(const MVector& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    MVector operator*(const MMatrix& m) const;
    MVector& operator*=(const MMatrix& m);
    bool operator==(const MVector& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const MVector& o) const { return !(*this == o); }
    // Each component may differ by at most tol, so (1, 0, 0) and (1, 1e-11, 0) are equivalent at
    // the default 1e-10.
    bool isEquivalent(const MVector& o, double tol = 1e-10) const
    {
        return std::fabs(x - o.x) <= tol && std::fabs(y - o.y) <= tol && std::fabs(z - o.z) <= tol;
    }
    double angle(const MVector& o) const;

    double x = 0.0, y = 0.0, z = 0.0;

    static const MVector zero, xAxis, yAxis, zAxis;
};
inline MVector operator*(double s, const MVector& v) { return v * s; }
