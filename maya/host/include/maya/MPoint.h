/*
 * Declares MPoint with public x, y, z and w, offset by MVectors, scaled, compared exactly or by
 * Cartesian distance, multiplied by matrices and converted to Cartesian form.
 */
#pragma once
#include <maya/MVector.h>

class MMatrix;
class MFloatPoint;

// A homogeneous point of doubles (w = 1 for ordinary points).
class MPoint {
  public:
    MPoint() = default;
    MPoint(double xx, double yy, double zz = 0.0, double ww = 1.0) : x(xx), y(yy), z(zz), w(ww) {}
    MPoint(const double d[4]) : x(d[0]), y(d[1]), z(d[2]), w(d[3]) {}
    MPoint(const MVector& v) : x(v.x), y(v.y), z(v.z) {}
    MPoint(const MFloatPoint& p);

    double distanceTo(const MPoint& o) const
    {
        // Both points are made Cartesian first, so (2,0,0,2) and (1,0,0,1) lie 0 apart.
        MPoint a = cartesian(), b = o.cartesian();
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    }
    // Divides only when w is neither 0 nor 1: (2,4,6,2) becomes (1,2,3,1), and a point with w of 0
    // is returned unchanged.
    MPoint cartesian() const { return (w != 0.0 && w != 1.0) ? MPoint(x / w, y / w, z / w) : *this; }
    // Any index above 2 reads w, so p[3] and p[7] both give w.
    double operator[](unsigned i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    double& operator[](unsigned i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    // Subtraction ignores w and gives the raw x, y, z difference, not a Cartesian one.
    MVector operator-(const MPoint& o) const { return {x - o.x, y - o.y, z - o.z}; }
    MPoint operator+(const MVector& v) const { return {x + v.x, y + v.y, z + v.z, w}; }
    MPoint operator-(const MVector& v) const { return {x - v.x, y - v.y, z - v.z, w}; }
    MPoint& operator+=(const MVector& v) { x += v.x; y += v.y; z += v.z; return *this; }
    MPoint operator*(double s) const { return {x * s, y * s, z * s, w}; }
    MPoint operator*(const MMatrix& m) const;
    MPoint& operator*=(const MMatrix& m);
    bool operator==(const MPoint& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const MPoint& o) const { return !(*this == o); }
    // Unlike operator==, which compares all four raw components, this uses Cartesian distance.
    bool isEquivalent(const MPoint& o, double tol = 1e-10) const { return distanceTo(o) <= tol; }

    double x = 0.0, y = 0.0, z = 0.0, w = 1.0;

    static const MPoint origin;
};
