/*
 * Implements the B-spline surface. It checks the knot vectors, finds the knot span of a parameter
 * by binary search, and builds the non-zero basis functions and their derivatives in one
 * triangular table. evaluate combines the (degree + 1) squared control points around (u, v) with
 * these weights. point, closestPoint and tessellate are built on evaluate, and each first checks
 * valid() so that the knot indexing stays in range. plane builds clamped, uniform knots and places
 * the control points so that the parameters map linearly onto the plane.
 */
#include "render/nurbs_surface.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kivhost::render {

namespace {

Point3 add(Point3 a, Point3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point3 sub(Point3 a, Point3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point3 mul(Point3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Point3 a, Point3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point3 cross(Point3 a, Point3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector is returned unchanged.
Point3 unit(Point3 a)
{
    double l = std::sqrt(dot(a, a));
    return l > 0.0 ? mul(a, 1.0 / l) : a;
}

// Degree 3 with 4 control points needs 8 knots, and the domain runs from k[3] to k[4]. That domain
// must not be empty, and every knot must be finite and no smaller than the one before.
bool knotsValid(const std::vector<double>& k, int degree, int count)
{
    if (degree < 1 || count <= degree || k.size() != std::size_t(count + degree + 1)) return false;
    for (double t : k)
        if (!std::isfinite(t)) return false;
    for (std::size_t i = 1; i < k.size(); ++i)
        if (k[i] < k[i - 1]) return false;
    return k[std::size_t(count)] > k[std::size_t(degree)];
}

// Index of the knot span holding t (clamped to the domain).
int findSpan(const std::vector<double>& k, int degree, int count, double t)
{
    // At the end of the domain, or past it, the search steps back over repeated knots to the last
    // non-empty span. For the knots 0 0 0 0 1 2 2 2 2 (degree 3, 5 points), t = 2 gives span 4,
    // which is [1, 2).
    if (t >= k[std::size_t(count)]) {
        int s = count - 1;
        while (s > degree && k[std::size_t(s)] == k[std::size_t(s + 1)]) --s;
        return s;
    }
    // The binary search keeps k[lo] <= t < k[hi]. A t below the domain start comes back as span
    // `degree`.
    int lo = degree, hi = count;
    while (hi - lo > 1) {
        int mid = (lo + hi) / 2;
        if (t < k[std::size_t(mid)]) hi = mid; else lo = mid;
    }
    return lo;
}

// The degree + 1 non-zero basis functions at t in span, and their first derivatives.
void basis(const std::vector<double>& k, int p, int span, double t, std::vector<double>& n,
           std::vector<double>& dn)
{
    // ndu[j][r]: basis functions of increasing degree (upper triangle) and knot differences.
    std::vector<std::vector<double>> ndu(std::size_t(p + 1), std::vector<double>(std::size_t(p + 1)));
    std::vector<double> left(std::size_t(p + 1)), right(std::size_t(p + 1));
    ndu[0][0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[std::size_t(j)] = t - k[std::size_t(span + 1 - j)];
        right[std::size_t(j)] = k[std::size_t(span + j)] - t;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            // The lower triangle stores the knot difference that divides the same function again
            // when the derivatives are computed below.
            ndu[std::size_t(j)][std::size_t(r)] = right[std::size_t(r + 1)] + left[std::size_t(j - r)];
            double den = ndu[std::size_t(j)][std::size_t(r)];
            double temp = den != 0.0 ? ndu[std::size_t(r)][std::size_t(j - 1)] / den : 0.0;
            ndu[std::size_t(r)][std::size_t(j)] = saved + right[std::size_t(r + 1)] * temp;
            saved = left[std::size_t(j - r)] * temp;
        }
        ndu[std::size_t(j)][std::size_t(j)] = saved;
    }
    n.assign(std::size_t(p + 1), 0.0);
    dn.assign(std::size_t(p + 1), 0.0);
    for (int j = 0; j <= p; ++j) n[std::size_t(j)] = ndu[std::size_t(j)][std::size_t(p)];
    // First derivatives from the degree p - 1 functions.
    for (int r = 0; r <= p; ++r) {
        double d = 0.0;
        if (r >= 1) {
            double den = ndu[std::size_t(p)][std::size_t(r - 1)];
            if (den != 0.0) d += ndu[std::size_t(r - 1)][std::size_t(p - 1)] / den;
        }
        if (r <= p - 1) {
            double den = ndu[std::size_t(p)][std::size_t(r)];
            if (den != 0.0) d -= ndu[std::size_t(r)][std::size_t(p - 1)] / den;
        }
        // Each derivative is p times the difference of the two neighbouring degree p - 1
        // functions, each divided by its knot difference.
        dn[std::size_t(r)] = d * p;
    }
}

// Distinct knot values of the domain (span boundaries).
std::vector<double> breaks(const std::vector<double>& k, int degree, int count)
{
    std::vector<double> b;
    for (int i = degree; i <= count; ++i)
        if (b.empty() || k[std::size_t(i)] > b.back()) b.push_back(k[std::size_t(i)]);
    return b;
}

// Gives perSpan points per span plus the closing end: {0, 1, 2} with 4 gives 0, 0.25, ..., 1.75,
// 2, which is 9 values. b must not be empty.
std::vector<double> samples(const std::vector<double>& b, int perSpan)
{
    std::vector<double> s;
    for (std::size_t i = 0; i + 1 < b.size(); ++i)
        for (int j = 0; j < perSpan; ++j) s.push_back(b[i] + (b[i + 1] - b[i]) * j / perSpan);
    s.push_back(b.back());
    return s;
}

}  // namespace

bool NurbsSurface::valid() const
{
    return knotsValid(knotsU, degreeU, cvCountU) && knotsValid(knotsV, degreeV, cvCountV) &&
           cvs.size() == std::size_t(cvCountU) * std::size_t(cvCountV);
}

void NurbsSurface::domain(double& u0, double& u1, double& v0, double& v1) const
{
    u0 = knotsU[std::size_t(degreeU)];
    u1 = knotsU[std::size_t(cvCountU)];
    v0 = knotsV[std::size_t(degreeV)];
    v1 = knotsV[std::size_t(cvCountV)];
}

// An invalid surface gives three zero vectors. NaN is mapped to the domain start before clamping,
// because std::clamp would pass NaN through. The derivatives are taken with respect to the
// parameters.
void NurbsSurface::evaluate(double u, double v, Point3& s, Point3& su, Point3& sv) const
{
    s = su = sv = {};
    if (!valid()) return;
    double u0, u1, v0, v1;
    domain(u0, u1, v0, v1);
    u = std::clamp(std::isnan(u) ? u0 : u, u0, u1);
    v = std::clamp(std::isnan(v) ? v0 : v, v0, v1);
    int spanU = findSpan(knotsU, degreeU, cvCountU, u);
    int spanV = findSpan(knotsV, degreeV, cvCountV, v);
    std::vector<double> nu, dnu, nv, dnv;
    basis(knotsU, degreeU, spanU, u, nu, dnu);
    basis(knotsV, degreeV, spanV, v, nv, dnv);
    for (int i = 0; i <= degreeU; ++i) {
        for (int j = 0; j <= degreeV; ++j) {
            const Point3& c =
                cvs[std::size_t(spanU - degreeU + i) * std::size_t(cvCountV) + std::size_t(spanV - degreeV + j)];
            s = add(s, mul(c, nu[std::size_t(i)] * nv[std::size_t(j)]));
            su = add(su, mul(c, dnu[std::size_t(i)] * nv[std::size_t(j)]));
            sv = add(sv, mul(c, nu[std::size_t(i)] * dnv[std::size_t(j)]));
        }
    }
}

Point3 NurbsSurface::point(double u, double v) const
{
    Point3 s, su, sv;
    evaluate(u, v, s, su, sv);
    return s;
}

Point3 NurbsSurface::closestPoint(const Point3& p, double tolerance, double* uOut,
                                  double* vOut) const
{
    if (!valid()) return p;
    double u0, u1, v0, v1;
    domain(u0, u1, v0, v1);
    // The coarse grid of 4 samples per span picks the starting point, which makes a far local
    // minimum less likely. Two by two spans give 9 by 9 = 81 evaluations.
    const std::vector<double> us = samples(breaks(knotsU, degreeU, cvCountU), 4);
    const std::vector<double> vs = samples(breaks(knotsV, degreeV, cvCountV), 4);
    double bestU = u0, bestV = v0, best = std::numeric_limits<double>::infinity();
    for (double u : us)
        for (double v : vs) {
            Point3 d = sub(point(u, v), p);
            if (dot(d, d) < best) best = dot(d, d), bestU = u, bestV = v;
        }

    // Gauss-Newton steps on |S(u, v) - p|^2, kept inside the domain; a step that does not bring
    // the point closer is halved, so that the search also settles where the surface curves away.
    const double stop = std::max(tolerance, 0.0) * 0.01;
    double u = bestU, v = bestV;
    for (int iter = 0; iter < 200; ++iter) {
        Point3 s, su, sv;
        evaluate(u, v, s, su, sv);
        Point3 r = sub(p, s);
        // These are the normal equations [a b; b c] [du dv] = [gu gv] of the linearised distance,
        // with su and sv as the columns.
        double a = dot(su, su), b = dot(su, sv), c = dot(sv, sv);
        double gu = dot(su, r), gv = dot(sv, r);
        double det = a * c - b * b;
        double du, dv;
        if (std::fabs(det) > 1e-30) {
            du = (gu * c - gv * b) / det;
            dv = (a * gv - b * gu) / det;
        } else {
            du = a > 0 ? gu / a : 0.0;
            dv = c > 0 ? gv / c : 0.0;
        }
        double current = dot(r, r), nu = u, nv = v;
        bool improved = false;
        // Up to 30 halvings. Each trial is clamped into the domain, and only a strictly smaller
        // distance counts as better.
        for (int half = 0; half < 30 && !improved; ++half, du *= 0.5, dv *= 0.5) {
            nu = std::clamp(u + du, u0, u1);
            nv = std::clamp(v + dv, v0, v1);
            Point3 d = sub(point(nu, nv), p);
            improved = dot(d, d) < current;
        }
        if (!improved) break;
        Point3 moved = sub(point(nu, nv), s);
        u = nu;
        v = nv;
        // The movement is measured on the surface, not in parameters. The negated test also stops
        // on NaN.
        if (!(std::sqrt(dot(moved, moved)) > stop)) break;
    }
    if (uOut) *uOut = u;
    if (vOut) *vOut = v;
    return point(u, v);
}

// Vertex (i, j) has index i * nv + j, where i runs along u. One degree 3 patch at 4 segments gives
// 5 by 5 vertices and 32 triangles. A degree-1 direction is straight between its knots, so one
// step per span is enough there.
void NurbsSurface::tessellate(int segmentsPerSpan, std::vector<float>& xyz,
                              std::vector<std::uint32_t>& triangles, std::vector<float>& uv) const
{
    xyz.clear();
    triangles.clear();
    uv.clear();
    if (!valid()) return;
    // The limit of 1 to 64 keeps the vertex count bounded.
    segmentsPerSpan = std::clamp(segmentsPerSpan, 1, 64);
    const std::vector<double> us =
        samples(breaks(knotsU, degreeU, cvCountU), degreeU == 1 ? 1 : segmentsPerSpan);
    const std::vector<double> vs =
        samples(breaks(knotsV, degreeV, cvCountV), degreeV == 1 ? 1 : segmentsPerSpan);
    for (double u : us)
        for (double v : vs) {
            Point3 s = point(u, v);
            xyz.insert(xyz.end(), {float(s.x), float(s.y), float(s.z)});
            uv.insert(uv.end(), {float(u), float(v)});
        }
    const std::uint32_t nv = std::uint32_t(vs.size());
    for (std::uint32_t i = 0; i + 1 < us.size(); ++i)
        for (std::uint32_t j = 0; j + 1 < nv; ++j) {
            // The corners go around a grid cell: a at (i, j), b at (i+1, j), c at (i+1, j+1), d at
            // (i, j+1).
            std::uint32_t a = i * nv + j, b = (i + 1) * nv + j, c = (i + 1) * nv + j + 1,
                          d = i * nv + j + 1;
            // Counter-clockwise seen from the side dS/du x dS/dv points to.
            triangles.insert(triangles.end(), {a, b, c, a, c, d});
        }
}

// Degree and patch counts below 1 are raised to 1, and there are patches + degree control points
// in each direction. Two patches of degree 3 give the knots 0 0 0 0 1 2 2 2 2, with 5 + 3 + 1 = 9
// entries.
NurbsSurface NurbsSurface::plane(double width, double lengthRatio, int patchesU, int patchesV,
                                 int degree, Point3 axis, Point3 pivot)
{
    NurbsSurface s;
    degree = std::max(degree, 1);
    patchesU = std::max(patchesU, 1);
    patchesV = std::max(patchesV, 1);
    s.degreeU = s.degreeV = degree;
    s.cvCountU = patchesU + degree;
    s.cvCountV = patchesV + degree;
    auto knots = [degree](int patches) {
        std::vector<double> k;
        for (int i = 0; i < degree; ++i) k.push_back(0.0);
        for (int i = 0; i <= patches; ++i) k.push_back(double(i));
        for (int i = 0; i < degree; ++i) k.push_back(double(patches));
        return k;
    };
    s.knotsU = knots(patchesU);
    s.knotsV = knots(patchesV);

    Point3 n = unit(axis);
    // A zero axis stays zero through unit(), and falls back to +y here.
    if (dot(n, n) == 0.0) n = {0, 1, 0};
    // In-plane directions with eU x eV = n; for the y axis eU is +x and eV is -z.
    Point3 helper = std::fabs(n.z) > 0.999 ? Point3{1, 0, 0} : Point3{0, 0, -1};
    Point3 eU = unit(cross(helper, n));
    Point3 eV = cross(n, eU);
    const double length = width * lengthRatio;
    // The Greville value is the mean of the `degree` knots after i. For those knots it gives 0,
    // 1/3, 1, 5/3 and 2, so a runs from -0.5 to 0.5 across the width.
    auto greville = [degree](const std::vector<double>& k, int i) {
        double g = 0.0;
        for (int j = 1; j <= degree; ++j) g += k[std::size_t(i + j)];
        return g / degree;
    };
    for (int i = 0; i < s.cvCountU; ++i)
        for (int j = 0; j < s.cvCountV; ++j) {
            double a = greville(s.knotsU, i) / patchesU - 0.5;
            double b = greville(s.knotsV, j) / patchesV - 0.5;
            s.cvs.push_back(add(pivot, add(mul(eU, width * a), mul(eV, length * b))));
        }
    return s;
}

}  // namespace kivhost::render
