#pragma once
// A non-rational B-spline surface: evaluation, closest point, tessellation for ray casting, and
// the flat patch grid that the `nurbsPlane` command makes.
#include <cstdint>
#include <vector>

namespace kivhost::render {

struct Point3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

class NurbsSurface {
  public:
    int degreeU = 1, degreeV = 1;
    int cvCountU = 0, cvCountV = 0;
    // Clamped knot vectors with cvCount + degree + 1 entries each.
    std::vector<double> knotsU, knotsV;
    // Control points, index u * cvCountV + v.
    std::vector<Point3> cvs;

    // Degrees, counts and knots consistent, knots non-decreasing with a non-empty domain.
    bool valid() const;
    void domain(double& u0, double& u1, double& v0, double& v1) const;

    Point3 point(double u, double v) const;
    // Point and first partial derivatives; parameters are clamped to the domain.
    void evaluate(double u, double v, Point3& s, Point3& su, Point3& sv) const;
    // The surface point nearest to p, found from a parameter grid and refined by Newton steps
    // until a step moves the point less than tolerance. u and v (optional) receive its
    // parameters. An invalid surface returns p itself.
    Point3 closestPoint(const Point3& p, double tolerance, double* u = nullptr,
                        double* v = nullptr) const;
    // Triangles over a grid of segmentsPerSpan steps per knot span (one for degree 1); xyz holds
    // three floats per vertex, uv the parameters per vertex.
    void tessellate(int segmentsPerSpan, std::vector<float>& xyz,
                    std::vector<std::uint32_t>& triangles, std::vector<float>& uv) const;

    // A flat surface perpendicular to axis, centred on pivot, width by width * lengthRatio,
    // of patchesU by patchesV spans of the given degree; the parameters run 0..patches and map
    // linearly onto the plane (control points at their Greville positions). Width runs along u.
    static NurbsSurface plane(double width, double lengthRatio, int patchesU, int patchesV,
                              int degree, Point3 axis, Point3 pivot);
};

}  // namespace kivhost::render
