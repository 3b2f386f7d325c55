#include "engine/intersection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "engine/scene.h"
#include "engine/voxel_grid.h"

namespace kiv {

namespace {

// Axes of the box test: the two other than the main axis.
void boxAxes(char mainAxis, int& a0, int& a1) {
    if (mainAxis == 0) {
        a0 = 1;
        a1 = 2;
    } else if (mainAxis == 1) {
        a0 = 0;
        a1 = 2;
    } else {
        a0 = 0;
        a1 = 1;
    }
}

// Axes of the polygon test: the coordinate plane that drops the normal's dominant axis.
void projectionAxes(const KivVector& n, int& u, int& v) {
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (ax >= ay && ax >= az) {
        u = 1;
        v = 2;
    } else if (ay >= az) {
        u = 0;
        v = 2;
    } else {
        u = 0;
        v = 1;
    }
}

float coord(const KivPoint& p, int a) { return a == 0 ? p.x : (a == 1 ? p.y : p.z); }

void boundaryRange(const KivBoundary& b, int a, float& lo, float& hi) {
    lo = a == 0 ? b.xmin : (a == 1 ? b.ymin : b.zmin);
    hi = a == 0 ? b.xmax : (a == 1 ? b.ymax : b.zmax);
}

// Corners the polygon test uses: 3 or 4; anything else is no polygon.
int polygonCorners(int nverts) {
    if (nverts < 3) return 0;
    return nverts > 4 ? 4 : nverts;
}

// Edge value of the point (uh, vh) against the edge from (u, v) along (du, dv): positive on
// the left of the edge.
inline float edgeValue(float u, float v, float du, float dv, float uh, float vh) {
    return du * (vh - v) - dv * (uh - u);
}

template <class EdgeAt>
bool sameSideOfAllEdges(int corners, EdgeAt edgeAt) {
    const float first = edgeAt(0);
    if (first > 0.0f) {
        for (int i = 1; i < corners; ++i)
            if (!(edgeAt(i) > 0.0f)) return false;
        return true;
    }
    if (first <= 0.0f) {
        for (int i = 1; i < corners; ++i)
            if (!(edgeAt(i) <= 0.0f)) return false;
        return true;
    }
    return false;
}

// Cell coordinate of a point on one axis, truncated toward zero; false when the point lies
// outside the grid on that axis (or is not a number).
inline bool cellCoordinate(float p, float minimum, float inverse, int count, int& cell) {
    const float f = (p - minimum) * inverse;
    if (!(f > -1.0f && f < static_cast<float>(count))) return false;
    cell = static_cast<int>(f);
    return true;
}

// The cell where a ray that starts outside the grid enters it; false when it never does
// (within tLimit).
bool entryCell(const VoxelGrid& g, const float p[3], const float d[3], float tLimit, int cell[3]) {
    const float lo[3] = {g.boundary.xmin, g.boundary.ymin, g.boundary.zmin};
    const float hi[3] = {g.boundary.xmax, g.boundary.ymax, g.boundary.zmax};
    float tEnter = 0.0f, tExit = tLimit;
    for (int a = 0; a < 3; ++a) {
        if (!std::isfinite(p[a]) || !std::isfinite(d[a])) return false;
        if (d[a] > 1e-10f || d[a] < -1e-10f) {
            float t0 = (lo[a] - p[a]) / d[a], t1 = (hi[a] - p[a]) / d[a];
            if (t0 > t1) std::swap(t0, t1);
            if (t0 > tEnter) tEnter = t0;
            if (t1 < tExit) tExit = t1;
        } else if (!(p[a] >= lo[a] && p[a] < hi[a])) {
            return false;
        }
    }
    if (!(tEnter <= tExit)) return false;
    for (int a = 0; a < 3; ++a) {
        const float f = (p[a] + tEnter * d[a] - lo[a]) * g.inverseSize[a];
        cell[a] = f >= static_cast<float>(g.count[a]) ? g.count[a] - 1
                                                      : (f >= 1.0f ? static_cast<int>(f) : 0);
    }
    return true;
}


// Calls visit(cell) for the table position of every cell the ray crosses, in order, from the
// cell of its start (or where it enters the grid) until visit answers true, the ray leaves
// the grid or, for a point-to-point ray, the shooter's cell has been visited.
template <bool kPointToPoint, class Visit>
inline void forEachCell(const VoxelGrid& g, const VisibilitySurfaces::Ray& r, int shooterCell,
                        Visit&& visit) {
    const float bmin[3] = {g.boundary.xmin, g.boundary.ymin, g.boundary.zmin};
    int cell[3];
    bool inGrid = true;
    for (int a = 0; a < 3; ++a)
        if (!cellCoordinate(r.p[a], bmin[a], g.inverseSize[a], g.count[a], cell[a])) inGrid = false;
    // A receiver outside the grid (not a sample point of the scene) starts where its ray
    // enters the grid; a ray that never enters meets nothing.
    if (!inGrid && !entryCell(g, r.p, r.d, r.tMax, cell)) return;

    int step[3];
    float tMax[3], tDelta[3];
    for (int a = 0; a < 3; ++a) {
        const float d = r.d[a], s = g.size[a];
        if (d > 1e-10f) {
            step[a] = 1;
            const float inv = 1.0f / d;
            tMax[a] = (static_cast<float>(cell[a] + 1) * s + bmin[a] - r.p[a]) * inv;
            tDelta[a] = inv * s;
        } else if (d < -1e-10f) {
            step[a] = -1;
            tMax[a] = (r.p[a] - (static_cast<float>(cell[a]) * s + bmin[a])) / (-d);
            tDelta[a] = s / (-d);
        } else {
            step[a] = 0;
            tMax[a] = 1e38f;
            tDelta[a] = 1e38f;
        }
    }
    const bool moves = step[0] != 0 || step[1] != 0 || step[2] != 0;
    const int stride[3] = {1, g.count[0], g.count[0] * g.count[1]};
    // A straight walk crosses at most this many cells; the bound only guards against
    // arithmetic that would otherwise keep it from leaving the grid.
    int cellsLeft = g.count[0] + g.count[1] + g.count[2] + 3;

    int lin = g.cellIndex(cell[0], cell[1], cell[2]);
    for (;;) {
        if (visit(lin)) return;
        if constexpr (kPointToPoint) {
            if (lin == shooterCell) break;
        }
        if (!moves || --cellsLeft < 0) break;
        // x when its boundary is strictly nearest, else y when nearer than z (ties to y over
        // x), else z. Evaluated without branches: the choice is unpredictable from cell to
        // cell.
        const bool x = (tMax[0] < tMax[1]) & (tMax[0] < tMax[2]);
        const bool y = (tMax[1] <= tMax[0]) & (tMax[1] < tMax[2]);
        const int a = x ? 0 : 2 - static_cast<int>(y);
        cell[a] += step[a];
        if (static_cast<unsigned>(cell[a]) >= static_cast<unsigned>(g.count[a])) break;
        tMax[a] += tDelta[a];
        lin += step[a] * stride[a];
    }
}

// Calls visit(j) once for every surface the cells the ray crosses hold (see forEachCell), in
// the order of the cells and of each cell's list, until visit answers true. Left out: the
// receiver, the shooter and the surfaces this ray has already tested (marked with its number;
// on a grid that keeps its lists as bit sets too, `marked` is the only one that can be). The
// bit sets give a cell's new surfaces in ascending order, the order its list holds them in.
template <bool kPointToPoint, class Visit>
inline void forEachSurfaceOnRay(const VoxelGrid& g, const VisibilitySurfaces::Ray& r, int shooterCell,
                                std::int32_t receiver, std::int32_t shooter, std::int32_t marked,
                                const std::int32_t* rayNumbers, std::int32_t ray, Visit&& visit) {
    if (const std::uint64_t* masks = g.cellMasks()) {
        std::uint64_t seen = 0;
        for (const std::int32_t skip : {receiver, shooter, marked})
            if (skip >= 0 && skip < VoxelGrid::kCellMaskSurfaces) seen |= std::uint64_t{1} << skip;
        forEachCell<kPointToPoint>(g, r, shooterCell, [&](int lin) {
            std::uint64_t fresh = masks[lin] & ~seen;
            seen |= fresh;
            for (; fresh != 0; fresh &= fresh - 1)
                if (visit(static_cast<std::int32_t>(__builtin_ctzll(fresh)))) return true;
            return false;
        });
        return;
    }
    forEachCell<kPointToPoint>(g, r, shooterCell, [&](int lin) {
        for (const std::int32_t *it = g.cellBegin(lin), *end = g.cellEnd(lin); it != end; ++it) {
            const std::int32_t j = *it;
            if (j == receiver || j == shooter || rayNumbers[j] == ray) continue;
            if (visit(j)) return true;
        }
        return false;
    });
}

// The ray from p along d, ending at tMax.
inline VisibilitySurfaces::Ray rayFrom(const KivPoint& p, const KivVector& d, float tMax) {
    VisibilitySurfaces::Ray r;
    r.p[0] = p.x;
    r.p[1] = p.y;
    r.p[2] = p.z;
    r.d[0] = d.x;
    r.d[1] = d.y;
    r.d[2] = d.z;
    r.tMax = tMax;
    return r;
}

// The ray of a directional query: from the receiver point against the light's direction, with
// no end.
inline VisibilitySurfaces::Ray directionalRay(const QueryState& q) {
    return rayFrom(q.receiverPoint, negate(q.shooterDirection),
                   std::numeric_limits<float>::infinity());
}

// The ray of a point-to-point query: from the receiver point towards the shooter position,
// ending 0.001 before it.
inline VisibilitySurfaces::Ray pointToPointRay(const QueryState& q) {
    const KivVector D = vectorBetween(q.receiverPoint, q.shooterPosition);
    const float L = length(D);
    return rayFrom(q.receiverPoint, normalise(D), L - 0.001f);
}

}  // namespace

bool insideBoundaryBox(const KivParentSurface& s, const KivPoint& p) {
    int a0, a1;
    boxAxes(s.mainAxis, a0, a1);
    float lo, hi;
    boundaryRange(s.boundary, a0, lo, hi);
    const float c0 = coord(p, a0);
    if (!(lo <= c0 && c0 <= hi)) return false;
    boundaryRange(s.boundary, a1, lo, hi);
    const float c1 = coord(p, a1);
    return lo <= c1 && c1 <= hi;
}

bool insidePolygon(const KivParentSurface& s, const KivPoint& p) {
    const int corners = polygonCorners(s.nverts);
    if (corners == 0) return false;
    int ua, va;
    projectionAxes(s.planeNormal, ua, va);
    const float uh = coord(p, ua), vh = coord(p, va);
    return sameSideOfAllEdges(corners, [&](int i) {
        const KivPoint& a = s.position[i];
        const KivPoint& b = s.position[(i + 1) % corners];
        const float u = coord(a, ua), v = coord(a, va);
        return edgeValue(u, v, coord(b, ua) - u, coord(b, va) - v, uh, vh);
    });
}

// ---------------------------------------------------------------------------------------------

void VisibilitySurfaces::build(const KivParentSurface* surfaces, int count,
                               const SurfaceMaterial* materials) {
    clear();
    if (surfaces == nullptr || count <= 0) return;
    hot_.resize(static_cast<std::size_t>(count));
    polygons_.resize(static_cast<std::size_t>(count));
    transparency_.resize(static_cast<std::size_t>(count));
    rayNumbers_.assign(static_cast<std::size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        const KivParentSurface& s = surfaces[i];
        Hot& h = hot_[i];
        const int corners = polygonCorners(s.nverts);
        // A record that is no polygon gets a zero normal: every ray counts as parallel to it.
        const KivVector n = corners != 0 ? s.planeNormal : KivVector(0.0f, 0.0f, 0.0f);
        h.n[0] = n.x;
        h.n[1] = n.y;
        h.n[2] = n.z;
        h.h = s.planeHeight;
        int a0, a1, u, v;
        boxAxes(s.mainAxis, a0, a1);
        boundaryRange(s.boundary, a0, h.lo0, h.hi0);
        boundaryRange(s.boundary, a1, h.lo1, h.hi1);
        projectionAxes(s.planeNormal, u, v);
        h.axis0 = static_cast<std::uint8_t>(a0);
        h.axis1 = static_cast<std::uint8_t>(a1);
        h.u = static_cast<std::uint8_t>(u);
        h.v = static_cast<std::uint8_t>(v);
        h.corners = static_cast<std::uint8_t>(corners);
        h.flags = s.flags;

        Polygon& poly = polygons_[i];
        for (int k = 0; k < 4; ++k) {
            const KivPoint& a = s.position[k < corners ? k : 0];
            const KivPoint& b = s.position[corners != 0 ? (k + 1) % corners : 0];
            poly.u[k] = coord(a, u);
            poly.v[k] = coord(a, v);
            poly.du[k] = coord(b, u) - poly.u[k];
            poly.dv[k] = coord(b, v) - poly.v[k];
        }

        const SurfaceMaterial m = materials != nullptr ? materials[i] : SurfaceMaterial{};
        const KivColor& t = m.transparency;
        h.opaque = (!m.present || t.r + t.g + t.b < 1e-10f) ? 1 : 0;
        transparency_[i] = KivColor(t.r, t.g, t.b, 1.0f);
    }
}

void VisibilitySurfaces::clear() {
    std::vector<Hot>().swap(hot_);
    std::vector<Polygon>().swap(polygons_);
    std::vector<KivColor>().swap(transparency_);
    std::vector<std::int32_t>().swap(rayNumbers_);
}

void VisibilitySurfaces::clearRayNumbers() { std::fill(rayNumbers_.begin(), rayNumbers_.end(), 0); }

bool VisibilitySurfaces::hits(int s, const Ray& r) const {
    const Hot& h = hot_[s];
    // Rays within about a twentieth of a degree of the plane never hit it.
    const float den = h.n[0] * r.d[0] + h.n[1] * r.d[1] + h.n[2] * r.d[2];
    if (-0.001f < den && den < 0.001f) return false;
    const float t = (h.h - (h.n[0] * r.p[0] + h.n[1] * r.p[1] + h.n[2] * r.p[2])) / den;
    // Hits right at the receiver (its own neighbourhood) or at the shooter are not occlusion.
    if (!(t >= 0.002f && t <= r.tMax)) return false;
    const float hit[3] = {r.p[0] + t * r.d[0], r.p[1] + t * r.d[1], r.p[2] + t * r.d[2]};
    const float c0 = hit[h.axis0], c1 = hit[h.axis1];
    if (!(h.lo0 <= c0 && c0 <= h.hi0 && h.lo1 <= c1 && c1 <= h.hi1)) return false;
    const Polygon& p = polygons_[s];
    const float uh = hit[h.u], vh = hit[h.v];
    return sameSideOfAllEdges(
        h.corners, [&](int i) { return edgeValue(p.u[i], p.v[i], p.du[i], p.dv[i], uh, vh); });
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {
// hitsOfPairRays eight rays at a time, for processors with 256-bit vectors: the same
// operations (multiplies and adds apart, never fused) in the same order as the single test.
// Returns how many rays it answered: all of them.
__attribute__((target("avx"))) int hitsOfPairRaysWide(const PairOccluder& o,
                                                      const VisibilitySurfaces::PairRays& r,
                                                      int n, std::uint32_t& bits) {
    const __m256 n0 = _mm256_set1_ps(o.n[0]), n1 = _mm256_set1_ps(o.n[1]),
                 n2 = _mm256_set1_ps(o.n[2]);
    const __m256 plane = _mm256_set1_ps(o.h);
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 lo0 = _mm256_set1_ps(o.lo0), hi0 = _mm256_set1_ps(o.hi0);
    const __m256 lo1 = _mm256_set1_ps(o.lo1), hi1 = _mm256_set1_ps(o.hi1);
    const __m256 lowDen = _mm256_set1_ps(-0.001f), highDen = _mm256_set1_ps(0.001f);
    const __m256 nearest = _mm256_set1_ps(0.002f), shortOf = _mm256_set1_ps(0.001f);
    const __m256 zero = _mm256_setzero_ps();
    const int corners = o.corners;
    __m256 pu[4], pv[4], du[4], dv[4];
    for (int e = 0; e < 4; ++e) {
        pu[e] = _mm256_set1_ps(o.pu[e]);
        pv[e] = _mm256_set1_ps(o.pv[e]);
        du[e] = _mm256_set1_ps(o.du[e]);
        dv[e] = _mm256_set1_ps(o.dv[e]);
    }
    const __m256 laneNumber = _mm256_set_ps(7.0f, 6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f, 0.0f);
    int i = 0;
    for (; i < n; i += 8) {
        // The last rays, fewer than eight, by masked loads that read nothing past them; the
        // lanes left empty are dropped from the answer.
        const __m256i lanes = _mm256_castps_si256(
            _mm256_cmp_ps(laneNumber, _mm256_set1_ps(static_cast<float>(n - i)), _CMP_LT_OQ));
        const __m256 p[3] = {_mm256_maskload_ps(r.qx + i, lanes), _mm256_maskload_ps(r.qy + i, lanes),
                             _mm256_maskload_ps(r.qz + i, lanes)};
        // The ray runs from the receiving point towards the shooting point: against u.
        const __m256 d[3] = {_mm256_xor_ps(_mm256_maskload_ps(r.ux + i, lanes), sign),
                             _mm256_xor_ps(_mm256_maskload_ps(r.uy + i, lanes), sign),
                             _mm256_xor_ps(_mm256_maskload_ps(r.uz + i, lanes), sign)};
        const __m256 tMax = _mm256_sub_ps(_mm256_maskload_ps(r.dist + i, lanes), shortOf);
        const __m256 den = _mm256_add_ps(
            _mm256_add_ps(_mm256_mul_ps(n0, d[0]), _mm256_mul_ps(n1, d[1])), _mm256_mul_ps(n2, d[2]));
        const __m256 parallel = _mm256_and_ps(_mm256_cmp_ps(lowDen, den, _CMP_LT_OQ),
                                              _mm256_cmp_ps(den, highDen, _CMP_LT_OQ));
        const __m256 np = _mm256_add_ps(
            _mm256_add_ps(_mm256_mul_ps(n0, p[0]), _mm256_mul_ps(n1, p[1])), _mm256_mul_ps(n2, p[2]));
        const __m256 t = _mm256_div_ps(_mm256_sub_ps(plane, np), den);
        __m256 ok = _mm256_andnot_ps(parallel, _mm256_and_ps(_mm256_cmp_ps(t, nearest, _CMP_GE_OQ),
                                                             _mm256_cmp_ps(t, tMax, _CMP_LE_OQ)));
        ok = _mm256_and_ps(ok, _mm256_castsi256_ps(lanes));
        if (_mm256_movemask_ps(ok) == 0) continue;
        const __m256 hit[3] = {_mm256_add_ps(p[0], _mm256_mul_ps(t, d[0])),
                               _mm256_add_ps(p[1], _mm256_mul_ps(t, d[1])),
                               _mm256_add_ps(p[2], _mm256_mul_ps(t, d[2]))};
        const __m256 c0 = hit[o.axis0], c1 = hit[o.axis1];
        ok = _mm256_and_ps(
            ok, _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(lo0, c0, _CMP_LE_OQ),
                                            _mm256_cmp_ps(c0, hi0, _CMP_LE_OQ)),
                              _mm256_and_ps(_mm256_cmp_ps(lo1, c1, _CMP_LE_OQ),
                                            _mm256_cmp_ps(c1, hi1, _CMP_LE_OQ))));
        if (_mm256_movemask_ps(ok) == 0) continue;
        const __m256 uh = hit[o.u], vh = hit[o.v];
        __m256 positive = ok, other = ok;
        for (int e = 0; e < corners; ++e) {
            const __m256 value =
                _mm256_sub_ps(_mm256_mul_ps(du[e], _mm256_sub_ps(vh, pv[e])),
                              _mm256_mul_ps(dv[e], _mm256_sub_ps(uh, pu[e])));
            positive = _mm256_and_ps(positive, _mm256_cmp_ps(value, zero, _CMP_GT_OQ));
            other = _mm256_and_ps(other, _mm256_cmp_ps(value, zero, _CMP_LE_OQ));
        }
        if (corners == 0) positive = other = zero;
        bits |= static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_or_ps(positive, other))) << i;
    }
    return i;
}

bool wideVectors() {
    static const bool has = __builtin_cpu_supports("avx");
    return has;
}
}  // namespace
#endif

std::uint32_t VisibilitySurfaces::hitsOfPairRays(int s, const PairRays& r, int n) const {
    std::uint32_t bits = 0;
    int i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (n > 0 && wideVectors()) i = hitsOfPairRaysWide(pairOccluder(s), r, n, bits);
#endif
#if defined(__SSE2__)
    const Hot& h = hot_[s];
    const Polygon& poly = polygons_[s];
    const __m128 n0 = _mm_set1_ps(h.n[0]), n1 = _mm_set1_ps(h.n[1]), n2 = _mm_set1_ps(h.n[2]);
    const __m128 plane = _mm_set1_ps(h.h);
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 lo0 = _mm_set1_ps(h.lo0), hi0 = _mm_set1_ps(h.hi0);
    const __m128 lo1 = _mm_set1_ps(h.lo1), hi1 = _mm_set1_ps(h.hi1);
    const int corners = h.corners;
    for (; i + 4 <= n; i += 4) {
        const __m128 p[3] = {_mm_loadu_ps(r.qx + i), _mm_loadu_ps(r.qy + i),
                             _mm_loadu_ps(r.qz + i)};
        // The ray runs from the receiving point towards the shooting point: against u.
        const __m128 d[3] = {_mm_xor_ps(_mm_loadu_ps(r.ux + i), sign),
                             _mm_xor_ps(_mm_loadu_ps(r.uy + i), sign),
                             _mm_xor_ps(_mm_loadu_ps(r.uz + i), sign)};
        const __m128 tMax = _mm_sub_ps(_mm_loadu_ps(r.dist + i), _mm_set1_ps(0.001f));
        const __m128 den = _mm_add_ps(_mm_add_ps(_mm_mul_ps(n0, d[0]), _mm_mul_ps(n1, d[1])),
                                      _mm_mul_ps(n2, d[2]));
        const __m128 parallel = _mm_and_ps(_mm_cmplt_ps(_mm_set1_ps(-0.001f), den),
                                           _mm_cmplt_ps(den, _mm_set1_ps(0.001f)));
        const __m128 np = _mm_add_ps(_mm_add_ps(_mm_mul_ps(n0, p[0]), _mm_mul_ps(n1, p[1])),
                                     _mm_mul_ps(n2, p[2]));
        const __m128 t = _mm_div_ps(_mm_sub_ps(plane, np), den);
        __m128 ok = _mm_andnot_ps(
            parallel, _mm_and_ps(_mm_cmpge_ps(t, _mm_set1_ps(0.002f)), _mm_cmple_ps(t, tMax)));
        if (_mm_movemask_ps(ok) == 0) continue;
        const __m128 hit[3] = {_mm_add_ps(p[0], _mm_mul_ps(t, d[0])),
                               _mm_add_ps(p[1], _mm_mul_ps(t, d[1])),
                               _mm_add_ps(p[2], _mm_mul_ps(t, d[2]))};
        const __m128 c0 = hit[h.axis0], c1 = hit[h.axis1];
        ok = _mm_and_ps(ok, _mm_and_ps(_mm_and_ps(_mm_cmple_ps(lo0, c0), _mm_cmple_ps(c0, hi0)),
                                       _mm_and_ps(_mm_cmple_ps(lo1, c1), _mm_cmple_ps(c1, hi1))));
        if (_mm_movemask_ps(ok) == 0) continue;
        const __m128 uh = hit[h.u], vh = hit[h.v];
        __m128 positive = ok, other = ok;
        for (int e = 0; e < corners; ++e) {
            const __m128 value = _mm_sub_ps(
                _mm_mul_ps(_mm_set1_ps(poly.du[e]), _mm_sub_ps(vh, _mm_set1_ps(poly.v[e]))),
                _mm_mul_ps(_mm_set1_ps(poly.dv[e]), _mm_sub_ps(uh, _mm_set1_ps(poly.u[e]))));
            positive = _mm_and_ps(positive, _mm_cmpgt_ps(value, _mm_setzero_ps()));
            other = _mm_and_ps(other, _mm_cmple_ps(value, _mm_setzero_ps()));
        }
        if (corners == 0) positive = other = _mm_setzero_ps();
        bits |= static_cast<std::uint32_t>(_mm_movemask_ps(_mm_or_ps(positive, other))) << i;
    }
#endif
    for (; i < n; ++i) {
        Ray one;
        one.p[0] = r.qx[i];
        one.p[1] = r.qy[i];
        one.p[2] = r.qz[i];
        one.d[0] = -r.ux[i];
        one.d[1] = -r.uy[i];
        one.d[2] = -r.uz[i];
        one.tMax = r.dist[i] - 0.001f;
        if (hits(s, one)) bits |= 1u << i;
    }
    return bits;
}

PairOccluder VisibilitySurfaces::pairOccluder(int s) const {
    const Hot& h = hot_[s];
    const Polygon& p = polygons_[s];
    PairOccluder o{};
    for (int a = 0; a < 3; ++a) o.n[a] = h.n[a];
    o.h = h.h;
    o.axis0 = h.axis0;
    o.axis1 = h.axis1;
    o.lo0 = h.lo0;
    o.hi0 = h.hi0;
    o.lo1 = h.lo1;
    o.hi1 = h.hi1;
    o.u = h.u;
    o.v = h.v;
    o.corners = h.corners;
    for (int k = 0; k < 4; ++k) {
        o.pu[k] = p.u[k];
        o.pv[k] = p.v[k];
        o.du[k] = p.du[k];
        o.dv[k] = p.dv[k];
    }
    return o;
}

// ---------------------------------------------------------------------------------------------

void IntersectionState::prepare(const VoxelGrid& grid, const KivParentSurface* surfaces, int count,
                                const SurfaceMaterial* materials) {
    surfaces_.build(surfaces, count, materials);
    preparedStamp_ = grid.stamp();
    walkable_ = grid.hasCells() && surfaces_.size() >= grid.surfaceCount();
}

bool IntersectionState::walks(const VoxelGrid& grid) const {
    return walkable_ && preparedStamp_ == grid.stamp();
}

bool IntersectionState::isPreparedFor(const VoxelGrid& grid) const {
    return preparedStamp_ == grid.stamp();
}

void IntersectionState::resetRayCounter() {
    rayCounter = 0;
    surfaces_.clearRayNumbers();
}

int IntersectionState::nextRayNumber() {
    if (rayCounter < 0 || rayCounter >= kRayCounterWrap - 1) {
        surfaces_.clearRayNumbers();
        rayCounter = 1;
    } else {
        ++rayCounter;
    }
    return rayCounter;
}

float IntersectionState::judgePointToPoint(const VoxelGrid& grid, const QueryState& q,
                                           OccluderFilter f) {
    return judge<true>(grid, q, f);
}

float IntersectionState::judgeDirectional(const VoxelGrid& grid, const QueryState& q,
                                          OccluderFilter f) {
    return judge<false>(grid, q, f);
}

void QueryLane::reset(int surfaceCount) {
    rayNumbers.assign(static_cast<std::size_t>(surfaceCount > 0 ? surfaceCount : 0), 0);
    rayCounter = 0;
    shadowSurfaceIndex = -1;
    transparencyColorResult = KivColor(1.0f, 1.0f, 1.0f, 1.0f);
}

std::int32_t QueryLane::nextRayNumber() {
    if (rayCounter < 0 || rayCounter >= kRayCounterWrap - 1) {
        std::fill(rayNumbers.begin(), rayNumbers.end(), 0);
        rayCounter = 1;
    } else {
        ++rayCounter;
    }
    return rayCounter;
}

OccluderMask occluderMask(const QueryState& q, OccluderFilter filter) {
    OccluderMask m;
    if (filter.mask == 0) {
        // Light from an environment image only meets survey surfaces.
        if (q.shooterType == kShooterTypeHdri) {
            m.mask = kSurfaceSurvey;
            m.excludeWhenShared = false;
        }
    } else if (filter.mode == 1) {
        m.mask = filter.mask;
        m.excludeWhenShared = false;
    } else if (filter.mode == 0) {
        m.mask = filter.mask;
    }
    return m;
}

int IntersectionState::cellOf(const VoxelGrid& g, const KivPoint& p) {
    const float bmin[3] = {g.boundary.xmin, g.boundary.ymin, g.boundary.zmin};
    int sc[3];
    if (cellCoordinate(p.x, bmin[0], g.inverseSize[0], g.count[0], sc[0]) &&
        cellCoordinate(p.y, bmin[1], g.inverseSize[1], g.count[1], sc[1]) &&
        cellCoordinate(p.z, bmin[2], g.inverseSize[2], g.count[2], sc[2]))
        return g.cellIndex(sc[0], sc[1], sc[2]);
    return -1;
}

template <bool kPointToPoint>
float IntersectionState::judge(const VoxelGrid& g, const QueryState& q, OccluderFilter filter) {
    const std::int32_t ray = nextRayNumber();
    return judgeWith<kPointToPoint>(surfaces_.rayNumbers_.data(), ray, shadowSurfaceIndex,
                                    transparencyColorResult, g, q, filter);
}

float IntersectionState::judgeOnLane(QueryLane& lane, const VoxelGrid& g, const QueryState& q,
                                     bool pointToPoint, OccluderFilter f) const {
    if (lane.rayNumbers.size() != static_cast<std::size_t>(surfaces_.size()))
        lane.rayNumbers.assign(static_cast<std::size_t>(surfaces_.size()), 0);
    const std::int32_t ray = lane.nextRayNumber();
    if (pointToPoint)
        return judgeWith<true>(lane.rayNumbers.data(), ray, lane.shadowSurfaceIndex,
                               lane.transparencyColorResult, g, q, f);
    return judgeWith<false>(lane.rayNumbers.data(), ray, lane.shadowSurfaceIndex,
                            lane.transparencyColorResult, g, q, f);
}

void IntersectionState::advanceRayCounter(std::uint64_t n) {
    surfaces_.clearRayNumbers();
    while (n > 0) {
        if (rayCounter < 0 || rayCounter >= kRayCounterWrap - 1) {
            rayCounter = 1;
            --n;
            continue;
        }
        const std::uint64_t room = static_cast<std::uint64_t>(kRayCounterWrap - 1 - rayCounter);
        const std::uint64_t step = n < room ? n : room;
        rayCounter += static_cast<std::int32_t>(step);
        n -= step;
    }
}

template <bool kPointToPoint>
float IntersectionState::judgeWith(std::int32_t* rayNumbers, std::int32_t ray,
                                   std::int32_t& shadow, KivColor& transparency,
                                   const VoxelGrid& g, const QueryState& q,
                                   OccluderFilter filter) const {
    const VisibilitySurfaces::Ray r = kPointToPoint ? pointToPointRay(q) : directionalRay(q);
    transparency = KivColor(1.0f, 1.0f, 1.0f, 1.0f);

    const std::int32_t receiver = q.receiverSurface;
    // While a light shoots, the shooter index names a light, not a surface.
    const std::int32_t shooter =
        (kPointToPoint && q.shootType != kShootTypeLight) ? q.shooterIndex : -1;
    const OccluderMask m = occluderMask(q, filter);

    // Surfaces packed for another grid (or none) are not to be trusted: no walk, no cache.
    if (!walks(g)) return kRayFree;
    const int shooterCell = kPointToPoint ? cellOf(g, q.shooterPosition) : -1;
    return walk<kPointToPoint>(rayNumbers, ray, shadow, transparency, g, r, receiver, shooter,
                               shooterCell, m, nullptr);
}

float IntersectionState::judgeLane(QueryLane& lane, const VoxelGrid& g,
                                   const VisibilitySurfaces::Ray& r, std::int32_t receiver,
                                   std::int32_t shooter, int shooterCell, OccluderMask m,
                                   const std::uint8_t* only) const {
    const std::int32_t ray = lane.nextRayNumber();
    lane.transparencyColorResult = KivColor(1.0f, 1.0f, 1.0f, 1.0f);
    return walk<true>(lane.rayNumbers.data(), ray, lane.shadowSurfaceIndex,
                      lane.transparencyColorResult, g, r, receiver, shooter, shooterCell, m, only);
}

template <class Hit>
void IntersectionState::forEachHitAmong(const VisibilitySurfaces::Ray& r, std::int32_t receiver,
                                        std::int32_t shooter, OccluderMask m,
                                        const std::int32_t* candidates, int count,
                                        bool opaqueOnly, Hit&& hit) const {
    const VisibilitySurfaces& S = surfaces_;
    const int n = count < 0 ? S.size() : count;
    for (int k = 0; k < n; ++k) {
        const std::int32_t j = count < 0 ? k : candidates[k];
        if (j == receiver || j == shooter || (opaqueOnly && !S.hot_[j].opaque) ||
            m.skips(S.hot_[j].flags))
            continue;
        if (S.hits(j, r) && hit(j)) return;
    }
}

bool IntersectionState::hitAmong(const VisibilitySurfaces::Ray& r, std::int32_t receiver,
                                 std::int32_t shooter, OccluderMask m,
                                 const std::int32_t* candidates, int count,
                                 bool opaqueOnly) const {
    bool any = false;
    forEachHitAmong(r, receiver, shooter, m, candidates, count, opaqueOnly, [&](std::int32_t) {
        any = true;
        return true;
    });
    return any;
}

std::int32_t IntersectionState::soleOpaqueHit(const VisibilitySurfaces::Ray& r,
                                              std::int32_t receiver, std::int32_t shooter,
                                              OccluderMask m, const std::int32_t* candidates,
                                              int count) const {
    std::int32_t found = -1;
    forEachHitAmong(r, receiver, shooter, m, candidates, count, true, [&](std::int32_t j) {
        found = found < 0 ? j : -2;
        return found == -2;
    });
    return found;
}

template <bool kPointToPoint>
float IntersectionState::walk(std::int32_t* rayNumbers, std::int32_t ray, std::int32_t& shadow,
                              KivColor& transparency, const VoxelGrid& g,
                              const VisibilitySurfaces::Ray& r, std::int32_t receiver,
                              std::int32_t shooter, int shooterCell, OccluderMask m,
                              const std::uint8_t* only) const {
    const VisibilitySurfaces& S = surfaces_;
    const int surfaceCount = S.size();
    float result = kRayFree;

    // The surface that blocked the previous ray is likely to block this one too.
    const std::int32_t cached = shadow;
    if (cached != -1 && cached != receiver && cached != shooter && cached >= 0 &&
        cached < surfaceCount) {
        rayNumbers[cached] = ray;
        if ((only == nullptr || only[cached] != 0) && !m.skips(S.hot_[cached].flags) &&
            S.hits(cached, r)) {
            transparency = KivColor(0.0f, 0.0f, 0.0f, 1.0f);
            return kRayBlocked;
        }
    }
    shadow = -1;

    const VisibilitySurfaces::Hot* hot = S.hot_.data();
    // Marks surface j as tested by this ray and tests it: true when it blocks the ray (the
    // walk ends there); a transparent surface it meets passes the ray on, filtered.
    auto test = [&](std::int32_t j) {
        rayNumbers[j] = ray;
        if (only != nullptr && only[j] == 0) return false;
        if (m.skips(hot[j].flags)) return false;
        if (!S.hits(j, r)) return false;
        if (hot[j].opaque) {
            transparency = KivColor(0.0f, 0.0f, 0.0f, 1.0f);
            shadow = j;
            result = kRayBlocked;
            return true;
        }
        result = kRayTransmitted;
        transparency *= S.transparency_[j];
        return false;
    };
    // The cached surface was marked by its test: the walk passes over it.
    const std::int32_t marked =
        cached >= 0 && cached < surfaceCount && rayNumbers[cached] == ray ? cached : -1;
    forEachSurfaceOnRay<kPointToPoint>(g, r, shooterCell, receiver, shooter, marked, rayNumbers, ray,
                                       test);
    return result;
}

template <bool kPointToPoint, class NextRay>
int IntersectionState::splitPair(std::int32_t* rayNumbers, std::int32_t ray,
                                 std::int32_t& shadow, KivColor& transparency,
                                 const VoxelGrid& g, const QueryState& q, std::int32_t mask,
                                 NextRay&& nextRay) const {
    const VisibilitySurfaces::Ray r = kPointToPoint ? pointToPointRay(q) : directionalRay(q);
    transparency = KivColor(1.0f, 1.0f, 1.0f, 1.0f);
    const std::int32_t receiver = q.receiverSurface;
    const std::int32_t shooter =
        (kPointToPoint && q.shootType != kShootTypeLight) ? q.shooterIndex : -1;
    const VisibilitySurfaces& S = surfaces_;
    if (!walks(g)) {
        nextRay();
        return kSplitPassed;
    }
    const int shooterCell = kPointToPoint ? cellOf(g, q.shooterPosition) : -1;

    // The first query's shadow cache; a cached surface outside the mask is not tested by it.
    const std::int32_t cached = shadow;
    if (cached != -1 && cached != receiver && cached != shooter && cached >= 0 &&
        cached < S.size()) {
        if ((S.hot_[cached].flags & mask) != 0 && S.hits(cached, r)) {
            transparency = KivColor(0.0f, 0.0f, 0.0f, 1.0f);
            return kSplitFirstBlocked;
        }
    }
    // From here the first query's cache is empty, so the second query (made only when the
    // first is not blocked) starts with an empty cache too and is a plain walk of the same
    // ray: both walks visit the same surfaces in the same order, the first counting the hits
    // of surfaces within the mask, the second those of the others. The cached surface, which
    // the first walk skips, is tested again here: within the mask it misses as it just did,
    // outside the mask only the second query counts it, as it would.
    shadow = -1;
    std::int32_t secondBlocker = -1;
    KivColor secondTransparency(1.0f, 1.0f, 1.0f, 1.0f);
    bool firstBlocked = false;
    const VisibilitySurfaces::Hot* hot = S.hot_.data();
    // One surface met by the walk, first time.
    auto meet = [&](std::int32_t j) {
        rayNumbers[j] = ray;
        const bool within = (hot[j].flags & mask) != 0;
        // Past the second query's blocker only the first query goes on.
        if (!within && secondBlocker >= 0) return false;
        if (!S.hits(j, r)) return false;
        if (within) {
            if (hot[j].opaque) {
                firstBlocked = true;
                shadow = j;
                return true;
            }
        } else if (hot[j].opaque) {
            secondBlocker = j;
        } else {
            secondTransparency *= S.transparency_[j];
        }
        return false;
    };
    forEachSurfaceOnRay<kPointToPoint>(g, r, shooterCell, receiver, shooter, -1, rayNumbers, ray,
                                       meet);
    if (firstBlocked) {
        transparency = KivColor(0.0f, 0.0f, 0.0f, 1.0f);
        return kSplitFirstBlocked;
    }
    nextRay();
    if (secondBlocker >= 0) {
        transparency = KivColor(0.0f, 0.0f, 0.0f, 1.0f);
        shadow = secondBlocker;
        return kSplitSecondBlocked;
    }
    transparency = secondTransparency;
    return kSplitPassed;
}

int IntersectionState::judgeSplitPair(const VoxelGrid& g, const QueryState& q, std::int32_t mask,
                                      bool pointToPoint) {
    const std::int32_t ray = nextRayNumber();
    if (!pointToPoint)
        return splitPair<false>(surfaces_.rayNumbers_.data(), ray, shadowSurfaceIndex,
                                transparencyColorResult, g, q, mask, [this] { nextRayNumber(); });
    return splitPair<true>(surfaces_.rayNumbers_.data(), ray, shadowSurfaceIndex,
                     transparencyColorResult, g, q, mask, [this] { nextRayNumber(); });
}

int IntersectionState::judgeSplitPairOnLane(QueryLane& lane, const VoxelGrid& g,
                                            const QueryState& q, std::int32_t mask,
                                            bool pointToPoint, std::uint64_t& queries) const {
    if (lane.rayNumbers.size() != static_cast<std::size_t>(surfaces_.size()))
        lane.rayNumbers.assign(static_cast<std::size_t>(surfaces_.size()), 0);
    const std::int32_t ray = lane.nextRayNumber();
    ++queries;
    auto next = [&] {
        lane.nextRayNumber();
        ++queries;
    };
    if (!pointToPoint)
        return splitPair<false>(lane.rayNumbers.data(), ray, lane.shadowSurfaceIndex,
                                lane.transparencyColorResult, g, q, mask, next);
    return splitPair<true>(lane.rayNumbers.data(), ray, lane.shadowSurfaceIndex,
                           lane.transparencyColorResult, g, q, mask, next);
}

// ---------------------------------------------------------------------------------------------

QueryState& queryState(KivScene& scene) { return scene.shooting; }

SurfaceMaterial surfaceMaterial(const KivScene& scene, int surface) {
    const auto& records = scene.surfaces.records;
    if (!records.contains(surface)) return {};
    const int attribute = records[surface].attrIndex;
    if (!scene.attributes.contains(attribute)) return {};
    return {true, scene.attributes.records[attribute].getTransparency()};
}

void prepareVisibility(KivScene& scene) {
    auto& records = scene.surfaces.records;
    const int n = records.instanceCount();
    std::vector<SurfaceMaterial> materials(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) materials[static_cast<std::size_t>(i)] = surfaceMaterial(scene, i);
    scene.intersection.prepare(scene.voxels, records.getPointer(), n, materials.data());
}

namespace {
IntersectionState& prepared(KivScene& scene) {
    if (!scene.intersection.isPreparedFor(scene.voxels)) prepareVisibility(scene);
    return scene.intersection;
}

thread_local LightShotLane* tlsLightShotLane = nullptr;

// A query on the calling thread's lane (whose shot prepared the surfaces before it started).
float onLane(KivScene& scene, LightShotLane& L, const QueryState& q, bool pointToPoint,
             OccluderFilter filter) {
    ++L.queries;
    return scene.intersection.judgeOnLane(L.lane, scene.voxels, q, pointToPoint, filter);
}

// The query state of a point-to-point query with explicit arguments: that of the light-shot
// lane on this thread, or the scene's, aimed from the point to the shooter's point.
QueryState pairQuery(KivScene& scene, const LightShotLane* L, KivPoint point, int surface,
                     KivPoint shooterPoint, int shooterSurface) {
    QueryState q = L != nullptr ? L->q : queryState(scene);
    q.receiverPoint = point;
    q.receiverSurface = surface;
    q.shooterPosition = shooterPoint;
    q.shooterIndex = shooterSurface;
    q.shootType = 2;
    return q;
}

// The same for a directional query towards `direction`.
QueryState directionalQuery(KivScene& scene, const LightShotLane* L, KivPoint point, int surface,
                            KivVector direction) {
    QueryState q = L != nullptr ? L->q : queryState(scene);
    q.receiverPoint = point;
    q.receiverSurface = surface;
    q.shooterDirection = normalise(direction);
    return q;
}

}  // namespace

LightShotLane* threadLightShotLane() { return tlsLightShotLane; }
void setThreadLightShotLane(LightShotLane* lane) { tlsLightShotLane = lane; }

float judgeIntersection(KivScene& scene) {
    if (LightShotLane* L = tlsLightShotLane) return onLane(scene, *L, L->q, true, {});
    return prepared(scene).judgePointToPoint(scene.voxels, queryState(scene));
}

float judgeDirectionalIntersection(KivScene& scene) {
    if (LightShotLane* L = tlsLightShotLane) return onLane(scene, *L, L->q, false, {});
    return prepared(scene).judgeDirectional(scene.voxels, queryState(scene));
}

float judgeIntersection(KivScene& scene, KivPoint point, int surface, KivPoint shooterPoint,
                        int shooterSurface, OccluderFilter filter) {
    LightShotLane* L = tlsLightShotLane;
    const QueryState q = pairQuery(scene, L, point, surface, shooterPoint, shooterSurface);
    if (L != nullptr) return onLane(scene, *L, q, true, filter);
    return prepared(scene).judgePointToPoint(scene.voxels, q, filter);
}

float judgeDirectionalIntersection(KivScene& scene, KivPoint point, int surface,
                                   KivVector direction, OccluderFilter filter) {
    LightShotLane* L = tlsLightShotLane;
    const QueryState q = directionalQuery(scene, L, point, surface, direction);
    if (L != nullptr) return onLane(scene, *L, q, false, filter);
    return prepared(scene).judgeDirectional(scene.voxels, q, filter);
}

int judgeSplitPair(KivScene& scene, KivPoint point, int surface, KivPoint shooterPoint,
                   int shooterSurface, unsigned char mask) {
    LightShotLane* L = tlsLightShotLane;
    const QueryState q = pairQuery(scene, L, point, surface, shooterPoint, shooterSurface);
    if (L != nullptr)
        return scene.intersection.judgeSplitPairOnLane(L->lane, scene.voxels, q, mask, true,
                                                       L->queries);
    return prepared(scene).judgeSplitPair(scene.voxels, q, mask, true);
}

int judgeSplitDirectional(KivScene& scene, KivPoint point, int surface, KivVector direction,
                          unsigned char mask) {
    LightShotLane* L = tlsLightShotLane;
    const QueryState q = directionalQuery(scene, L, point, surface, direction);
    if (L != nullptr)
        return scene.intersection.judgeSplitPairOnLane(L->lane, scene.voxels, q, mask, false,
                                                       L->queries);
    return prepared(scene).judgeSplitPair(scene.voxels, q, mask, false);
}

}  // namespace kiv
