#include "engine/shooting.h"

#include <cmath>
#include <cstdio>
#if defined(__SSE2__)
#include <immintrin.h>
#endif
#include <algorithm>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/intersection.h"
#include "engine/light.h"
#include "engine/scene.h"
#include "engine/tone.h"

namespace kiv {

void ShotScratch::release() {
    std::vector<Geometry>().swap(geometry);
    for (std::vector<float>* a : {&qx, &qy, &qz, &nx, &ny, &nz}) std::vector<float>().swap(*a);
    std::vector<Rgb>().swap(reflect);
    std::vector<Rgb>().swap(current);
    std::vector<Rgb>().swap(received);
    std::vector<Rgb>().swap(unshot);
    std::vector<Rgb>().swap(indirect);
    std::vector<unsigned char>().swap(flags);
}

// ---------------------------------------------------------------------------------------------
// Arc-cosine tables

void ShootingState::initializeAcosTable() {
    acosTable1.assign(kAcosSize1, 0.0f);
    for (int i = 0; i < kAcosSize1; ++i) {
        const double x = static_cast<double>(i) * 0.000025;
        acosTable1[static_cast<std::size_t>(i)] = x < 1.0 ? static_cast<float>(std::acos(x)) : 0.0f;
    }
    // The fine table near 1. Its entries run from just above 1 downwards; the first few
    // arguments are not below 1 and hold 0.
    acosTable2.assign(kAcosSize2, 0.0f);
    for (int i = 0; i < kAcosSize2; ++i) {
        const double x = static_cast<double>(kAcosSize2 - i) * 2.5e-8 + 0.9995;
        acosTable2[static_cast<std::size_t>(i)] = x < 1.0 ? static_cast<float>(std::acos(x)) : 0.0f;
    }
}

namespace {
float blend(const std::vector<float>& table, double a) {
    const int k = static_cast<int>(a);
    const float f = static_cast<float>(a - static_cast<double>(k));
    const std::size_t i = static_cast<std::size_t>(k);
    return (1.0f - f) * table[i] + f * table[i + 1];
}
}  // namespace

float ShootingState::interpolateAcos(double x) {
    if (acosTable1.size() != kAcosSize1 || acosTable2.size() != kAcosSize2) initializeAcosTable();
    // Every branch keeps its index within the tables: a < 39980 in table 1, a <= 20000 in
    // table 2. NaN matches no branch.
    if (x >= 0.0 && x < 0.9995) return blend(acosTable1, x * kAcosScale1);
    if (x >= 0.9995 && x <= 1.0) return blend(acosTable2, (1.0 - x) * kAcosScale2);
    if (x > -0.9995 && x < 0.0) return kShootPi - blend(acosTable1, -x * kAcosScale1);
    if (x >= -1.0 && x <= -0.9995) return kShootPi - blend(acosTable2, (x + 1.0) * kAcosScale2);
    return 0.0f;
}

void ShootingState::end() {
    std::vector<float>().swap(acosTable1);
    std::vector<float>().swap(acosTable2);
    scratch.release();
    pool.reset();
}

// ---------------------------------------------------------------------------------------------
// Helpers

namespace {

// A surface's sample-point grid within a vertex array of n points; false when the surface's
// fields do not describe a grid inside the array (then the surface is left alone).
struct Grid {
    int first = 0, count = 0, width = 0, height = 0;
};

bool directGrid(const KivParentSurface& f, std::size_t n, Grid& g) {
    g = {f.vertArrayIndex, f.vertTotalCount, f.width, f.height};
    return g.first >= 0 && g.count >= 0 && g.width >= 0 && g.height >= 0 &&
           static_cast<long long>(g.width) * g.height == g.count &&
           static_cast<unsigned long long>(g.first) + static_cast<unsigned long long>(g.count) <= n;
}

bool indirectGrid(const KivParentSurface& f, std::size_t n, Grid& g) {
    g = {f.indirectVertArrayIndex, f.indirectVertTotalCount, f.widthIndirect, f.heightIndirect};
    return g.first >= 0 && g.count >= 0 && g.width >= 0 && g.height >= 0 &&
           static_cast<long long>(g.width) * g.height == g.count &&
           static_cast<unsigned long long>(g.first) + static_cast<unsigned long long>(g.count) <= n;
}

// Adds to r, g and b only: the fourth component of `received` is the inside flag.
inline void addRgb(KivColor& d, const KivColor& e) {
    d.r = d.r + e.r;
    d.g = d.g + e.g;
    d.b = d.b + e.b;
}

bool hasEnergy(const KivColor& c) {
    return c.r >= kKivEnergyEpsilon || c.g >= kKivEnergyEpsilon || c.b >= kKivEnergyEpsilon;
}

float closeLength(float a, float b) { return 3.0f * (a > b ? a : b); }

// The factors of the update pass for one point: reflectance R after colour bleeding, the
// received-energy factor inv and the unshot factor k.
struct PointFactors {
    KivColor R, inv;
    float k;
};

inline PointFactors pointFactors(const KivColor& rho, float bleeding, bool hdri) {
    PointFactors p;
    p.R = bleedReflectance(rho, bleeding);
    if (hdri) {
        if (p.R.r > kKivEnergyEpsilon && p.R.g > kKivEnergyEpsilon && p.R.b > kKivEnergyEpsilon)
            p.inv = KivColor::make(1.0f / p.R.r, 1.0f / p.R.g, 1.0f / p.R.b);
        else
            p.inv = KivColor::make(0.0f, 0.0f, 0.0f);
        p.R = KivColor::make(1.0f, 1.0f, 1.0f);
        p.k = 1.0f;
    } else {
        p.inv = KivColor::make(1.0f, 1.0f, 1.0f);
        p.k = kShootInvPi;
    }
    return p;
}

// The neighbour rule for the outside point (i, j) of a w x h grid: it receives when an edge
// neighbour is lit, or, when no edge neighbour is inside at all, when a diagonal one is lit.
// litAt(k) and insideAt(k) take the grid offset of a point.
template <class Lit, class Inside>
bool neighbourReceives(int i, int j, int w, int h, Lit litAt, Inside insideAt) {
    bool anyValid = false;
    const int edge[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
    for (const auto& e : edge) {
        if (e[0] < 0 || e[0] >= w || e[1] < 0 || e[1] >= h) continue;
        const int k = e[0] + e[1] * w;
        if (litAt(k)) return true;
        if (insideAt(k)) anyValid = true;
    }
    if (anyValid) return false;
    const int diag[4][2] = {{i - 1, j - 1}, {i - 1, j + 1}, {i + 1, j - 1}, {i + 1, j + 1}};
    for (const auto& d : diag) {
        if (d[0] < 0 || d[0] >= w || d[1] < 0 || d[1] >= h) continue;
        if (litAt(d[0] + d[1] * w)) return true;
    }
    return false;
}

// Outside points of a grid take the received energy of the inside points near them, row by
// row (used after a sky light, whose energy should reach the whole texture).
template <class Vertex>
void skyFill(Vertex* v, int w, int h) {
    auto copyRgb = [](KivColor& dst, const KivColor& src) {
        dst.r = src.r;
        dst.g = src.g;
        dst.b = src.b;
    };
    int firstRow = -1;
    for (int j = 0; j < h; ++j) {
        Vertex* row = v + static_cast<std::ptrdiff_t>(j) * w;
        int firstInside = -1;
        for (int i = 0; i < w; ++i)
            if (row[i].inside() == 1.0f) {
                firstInside = i;
                break;
            }
        if (firstInside >= 0) {
            for (int i = 0; i < firstInside; ++i)
                copyRgb(row[i].received, row[firstInside].received);
            int last = firstInside;
            for (int i = firstInside + 1; i < w; ++i) {
                if (row[i].inside() == 1.0f)
                    last = i;
                else
                    copyRgb(row[i].received, row[last].received);
            }
            if (firstRow < 0) {
                firstRow = j;
                for (int r = 0; r < j; ++r)
                    for (int i = 0; i < w; ++i)
                        copyRgb(v[static_cast<std::ptrdiff_t>(r) * w + i].received,
                                row[i].received);
            }
        } else if (firstRow >= 0) {
            // A row without inside points below filled rows takes the row above it.
            Vertex* above = row - w;
            for (int i = 0; i < w; ++i) copyRgb(row[i].received, above[i].received);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shooter parameters and light shots

void Shooter::initialize() {
    ShootingState& st = s_.shooting;
    st.shootType = kShootNone;
    st.shooterType = 0;
    st.shooterIndex = 0;
    s_.intersection.resetRayCounter();
    st.initializeAcosTable();
}

void Shooter::setShooterParam() {
    ShootingState& st = s_.shooting;
    if (st.shootType == kShootLight) {
        KivLight* L = s_.lights.at(st.shooterIndex);
        if (L == nullptr) return;
        st.shooterType = L->getType();
        st.shootType = kShootLight;
        st.shooterPosition = L->getPosition();
        st.shooterDirection = normalise(L->getDirection());
        st.shooterUnshot = L->getUnshot();
        st.falloffStart = L->getFalloffStart();
        st.falloffEnd = L->getFalloffEnd();
        st.beamCos = L->getBeamCos();
        st.fieldCos = L->getFieldCos();
        st.sourceSpotCoefficient = L->getSourceSpotCoefficient();
        st.worldToLight = L->getWorldToLight();
        st.lightDataIndex = L->getLightDataIndex();
    } else if (st.shootType == kShootSurvey || st.shootType == kShootIndirect) {
        st.shooterType = kKivSurfaceShooter;
    } else {
        st.shootType = kShootSurface;
        st.shooterType = kKivSurfaceShooter;
    }
}

KivColor Shooter::radiosityToVertex(int point) {
    ShootingState& st = s_.shooting;
    const KivColor zero = KivColor::make(0.0f, 0.0f, 0.0f);
    auto& verts = s_.vertices.direct;
    if (point < 0 || static_cast<std::size_t>(point) >= verts.size()) return zero;
    KivVertex& v = verts[static_cast<std::size_t>(point)];
    v.shotFlags = kShotReachedDark;
    const KivColor& U = st.shooterUnshot;
    if (U.r == 0.0f && U.g == 0.0f && U.b == 0.0f) return zero;
    const bool hdri = st.shooterType == kKivHDRILight;
    if (!hdri) v.current = zero;
    st.receiverPoint = v.receivePoint;
    st.receiverNormal = normalise(v.normal);
    KivLight* L = s_.lights.at(st.shooterIndex);
    if (L == nullptr) return zero;
    const KivColor E = L->shoot(point);
    if (hdri) {
        if (E.r > v.current.r && E.g > v.current.g && E.b > v.current.b) {
            v.current = E;
            auto& owner = s_.workLists.pointLight;
            if (static_cast<std::size_t>(point) < owner.size())
                owner[static_cast<std::size_t>(point)] = st.shooterIndex;
        }
    } else {
        v.current = E;
    }
    return E;
}

KivLong Shooter::radiosityToSurface(int surface) {
    ShootingState& st = s_.shooting;
    KivParentSurface* f = s_.surfaces.at(surface);
    if (f == nullptr) return 1;
    st.receiverDiffuse = f->getDiffuse();
    st.closeLengthThreshold = closeLength(f->getWInterval(), f->getHInterval());
    Grid g;
    if (!directGrid(*f, s_.vertices.direct.size(), g)) return 1;
    try {
        for (int k = 0; k < g.count; ++k) radiosityToVertex(g.first + k);
    } catch (...) {
        // A light that fails on a point abandons the rest of the surface.
        return 0;
    }
    return 1;
}

void Shooter::radiosity() {
    ShootingState& st = s_.shooting;
    const int n = s_.surfaces.instanceCount();
    for (int i = 0; i < n; ++i) {
        const int flags = s_.surfaces.records[i].getFlags();
        if ((flags & kSurfaceNotCounted) != 0) continue;
        if (st.shooterType == kKivHDRILight && (flags & kSurfaceSurvey) == 0) continue;
        st.receiverSurface = i;
        if (radiosityToSurface(i) == 0) break;
    }
}

void Shooter::directLightWithIndex(int index) {
    ShootingState& st = s_.shooting;
    st.shooterIndex = index;
    s_.intersection.resetShadowSurfaceIndex();
    if (st.shootType == kShootLight) {
        setShooterParam();
    } else if (st.shootType == kShootSurvey || st.shootType == kShootIndirect) {
        st.shooterType = kKivSurfaceShooter;
    } else {
        st.shootType = kShootSurface;
        st.shooterType = kKivSurfaceShooter;
    }
    radiosity();
}

// ---------------------------------------------------------------------------------------------
// Update passes on the vertex arrays

template <class Vertex>
void Shooter::updatePass(Vertex* points, int pointCount, bool indirectPass) {
    ShootingState& st = s_.shooting;
    const float bleeding = s_.solverParameters.colorBleeding;
    const bool hdri = st.shooterType == kKivHDRILight;
    const KivColor zero = KivColor::make(0.0f, 0.0f, 0.0f);
    const int n = s_.surfaces.instanceCount();
    for (int fi = 0; fi < n; ++fi) {
        KivParentSurface& f = s_.surfaces.records[fi];
        Grid g;
        if (indirectPass) {
            if (fi == st.shooterIndex) continue;
            if (!indirectGrid(f, static_cast<std::size_t>(pointCount), g)) continue;
        } else {
            if (st.shootType == kShootSurface && fi == st.shooterIndex) continue;
            if (st.shootType == kShootSurvey && (f.getFlags() & kSurfaceSurvey) != 0) continue;
            if (!directGrid(f, static_cast<std::size_t>(pointCount), g)) continue;
        }
        st.receiverFirst = g.first;
        st.receiverWidth = g.width;
        st.receiverHeight = g.height;
        st.receiverNormal = f.getPlaneNormal();
        st.receiverDiffuse = f.getDiffuse();
        Vertex* v = points + g.first;
        auto litAt = [v](int k) {
            return v[k].inside() == 1.0f && (v[k].shotFlags & kShotLit) != 0;
        };
        auto insideAt = [v](int k) { return v[k].inside() == 1.0f; };
        for (int j = 0; j < g.height; ++j) {
            for (int i = 0; i < g.width; ++i) {
                Vertex& r = v[i + j * g.width];
                if constexpr (std::is_same_v<Vertex, KivIndirectVertex>) {
                    const KivColor R = bleedReflectance(r.reflectance, bleeding);
                    if (r.inside() == 1.0f) {
                        addRgb(r.indirect, r.current);
                        addRgb(r.received, r.current);
                        addRgb(r.unshot, r.current * R * kShootInvPi);
                    } else if (neighbourReceives(i, j, g.width, g.height, litAt, insideAt)) {
                        addRgb(r.indirect, r.current);
                        addRgb(r.received, r.current);
                    }
                } else {
                    const PointFactors p = pointFactors(r.reflectance, bleeding, hdri);
                    if (r.inside() == 1.0f) {
                        addRgb(r.received, r.current * p.inv);
                        // Points close to a point or spot light (shotFlags 6) re-emit what
                        // they received like every other point. A light has no emitter normal,
                        // and a close-range factor built from one (or from the plane normal of
                        // the last surface that shot, which is zero before any surface shot)
                        // loses or invents energy depending on the scene's units; the light's
                        // own shot is exact at every distance, so its energy is used as is.
                        addRgb(r.unshot, r.current * p.R * p.k);
                    } else if (neighbourReceives(i, j, g.width, g.height, litAt, insideAt)) {
                        addRgb(r.received, r.current * p.inv);
                    }
                }
                r.current = zero;
            }
        }
        if (!indirectPass && st.shooterType == kKivSkyLight) skyFill(v, g.width, g.height);
    }
}

}  // namespace kiv

namespace kiv {

void Shooter::updateReceiveUnshot() {
    auto& v = s_.vertices.direct;
    updatePass(v.data(), static_cast<int>(v.size()), false);
}

void Shooter::indirectUpdatePass() {
    auto& v = s_.vertices.indirect;
    updatePass(v.data(), static_cast<int>(v.size()), true);
}

// ---------------------------------------------------------------------------------------------
// Surface shots

namespace {

using Rgb = ShotScratch::Rgb;

inline void addRgb(Rgb& d, float r, float g, float b) {
    d.r = d.r + r;
    d.g = d.g + g;
    d.b = d.b + b;
}

}  // namespace

namespace {

// The shooting point of a surface shot and what every pair with it shares.
struct ShootingPoint {
    float P[3];
    float A;
    float ns[3];  // shooter normal
    KivColor U;
};

// The unoccluded part of one pair: direction and distance from the shooting point to the
// receiving point and the form factor. kPairSkip: the point is left alone; kPairDark: it gets
// no energy; kPairLit: energy F x U arrives unless something is in the way.
enum PairKind { kPairSkip, kPairDark, kPairLit };

struct Pair {
    float u[3];  // unit direction from the shooting point to the receiving point
    float dist;
    float F;
};

inline PairKind formFactor(const ShotScratch::Geometry& g, const ShootingPoint& s, Pair& p) {
    const float dx = g.q[0] - s.P[0], dy = g.q[1] - s.P[1], dz = g.q[2] - s.P[2];
    const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    float ux = 0.0f, uy = 0.0f, uz = 0.0f;
    if (dist != 0.0f) {
        const float inv = 1.0f / dist;
        ux = dx * inv;
        uy = dy * inv;
        uz = dz * inv;
    }
    const float cs = clampf(ux * s.ns[0] + uy * s.ns[1] + uz * s.ns[2], 0.0f, 1.0f);
    const float f0 = cs * s.A / (dist * dist);
    // Also skips the NaN of a receiving point on the shooting point.
    if (!(f0 >= kKivEnergyEpsilon)) return kPairSkip;
    const float cr = -ux * g.n[0] + -uy * g.n[1] + -uz * g.n[2];
    p.u[0] = ux;
    p.u[1] = uy;
    p.u[2] = uz;
    p.dist = dist;
    p.F = diskFormFactor(f0, cr);
    return p.F >= kKivEnergyEpsilon ? kPairLit : kPairDark;
}

// The visibility ray of a pair: from the receiving point towards the shooting point, exactly
// the ray a point-to-point query builds from the two points.
inline VisibilitySurfaces::Ray pairRay(const ShotScratch::Geometry& g, const Pair& p) {
    VisibilitySurfaces::Ray r;
    r.p[0] = g.q[0];
    r.p[1] = g.q[1];
    r.p[2] = g.q[2];
    r.d[0] = -p.u[0];
    r.d[1] = -p.u[1];
    r.d[2] = -p.u[2];
    r.tMax = p.dist - 0.001f;
    return r;
}

// The part of formFactor before the arc functions for a run of receiving points, four at a
// time where the processor offers it (the same operations in the same order, so the same
// values to the bit).
constexpr int kBatch = 256;
struct PairBatch {
    alignas(16) float dist[kBatch];
    alignas(16) float ux[kBatch];
    alignas(16) float uy[kBatch];
    alignas(16) float uz[kBatch];
    alignas(16) float f0[kBatch];
    alignas(16) float cr[kBatch];
    alignas(16) float t[kBatch];
    alignas(16) float q[kBatch];
    alignas(16) float G[kBatch];
};

void pairBatch(const ShotScratch& sc, int k0, int n, const ShootingPoint& s, PairBatch& b) {
    const float* qx = sc.qx.data() + k0;
    const float* qy = sc.qy.data() + k0;
    const float* qz = sc.qz.data() + k0;
    const float* nx = sc.nx.data() + k0;
    const float* ny = sc.ny.data() + k0;
    const float* nz = sc.nz.data() + k0;
    int i = 0;
#if defined(__SSE2__)
    const __m128 px = _mm_set1_ps(s.P[0]), py = _mm_set1_ps(s.P[1]), pz = _mm_set1_ps(s.P[2]);
    const __m128 ns0 = _mm_set1_ps(s.ns[0]), ns1 = _mm_set1_ps(s.ns[1]), ns2 = _mm_set1_ps(s.ns[2]);
    const __m128 area = _mm_set1_ps(s.A), zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 pi = _mm_set1_ps(kShootPi), sign = _mm_set1_ps(-0.0f);
    for (; i + 4 <= n; i += 4) {
        const __m128 dx = _mm_sub_ps(_mm_loadu_ps(qx + i), px);
        const __m128 dy = _mm_sub_ps(_mm_loadu_ps(qy + i), py);
        const __m128 dz = _mm_sub_ps(_mm_loadu_ps(qz + i), pz);
        const __m128 dist = _mm_sqrt_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)));
        // Zero direction for a zero distance (a NaN distance keeps its NaN direction).
        const __m128 nonzero = _mm_cmpneq_ps(dist, zero);
        const __m128 inv = _mm_div_ps(one, dist);
        const __m128 ux = _mm_and_ps(nonzero, _mm_mul_ps(dx, inv));
        const __m128 uy = _mm_and_ps(nonzero, _mm_mul_ps(dy, inv));
        const __m128 uz = _mm_and_ps(nonzero, _mm_mul_ps(dz, inv));
        const __m128 c = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ux, ns0), _mm_mul_ps(uy, ns1)),
                                    _mm_mul_ps(uz, ns2));
        // clampf(c, 0, 1): 1 when c >= 1, else 0 when c <= 0, else c (NaN stays).
        const __m128 ge1 = _mm_cmpge_ps(c, one), le0 = _mm_cmple_ps(c, zero);
        const __m128 cs = _mm_or_ps(_mm_and_ps(ge1, one), _mm_andnot_ps(ge1, _mm_andnot_ps(le0, c)));
        const __m128 f0 = _mm_div_ps(_mm_mul_ps(cs, area), _mm_mul_ps(dist, dist));
        const __m128 cr = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(_mm_xor_ps(ux, sign), _mm_loadu_ps(nx + i)),
                       _mm_mul_ps(_mm_xor_ps(uy, sign), _mm_loadu_ps(ny + i))),
            _mm_mul_ps(_mm_xor_ps(uz, sign), _mm_loadu_ps(nz + i)));
        const __m128 t = _mm_sqrt_ps(_mm_div_ps(f0, pi));
        const __m128 r2 = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(t, t), one));
        const __m128 q = _mm_div_ps(t, r2);
        const __m128 G = _mm_mul_ps(pi, _mm_mul_ps(q, q));
        _mm_store_ps(b.dist + i, dist);
        _mm_store_ps(b.ux + i, ux);
        _mm_store_ps(b.uy + i, uy);
        _mm_store_ps(b.uz + i, uz);
        _mm_store_ps(b.f0 + i, f0);
        _mm_store_ps(b.cr + i, cr);
        _mm_store_ps(b.t + i, t);
        _mm_store_ps(b.q + i, q);
        _mm_store_ps(b.G + i, G);
    }
#endif
    for (; i < n; ++i) {
        const float dx = qx[i] - s.P[0], dy = qy[i] - s.P[1], dz = qz[i] - s.P[2];
        const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
        float ux = 0.0f, uy = 0.0f, uz = 0.0f;
        if (dist != 0.0f) {
            const float inv = 1.0f / dist;
            ux = dx * inv;
            uy = dy * inv;
            uz = dz * inv;
        }
        const float cs = clampf(ux * s.ns[0] + uy * s.ns[1] + uz * s.ns[2], 0.0f, 1.0f);
        const float f0 = cs * s.A / (dist * dist);
        b.dist[i] = dist;
        b.ux[i] = ux;
        b.uy[i] = uy;
        b.uz[i] = uz;
        b.f0[i] = f0;
        b.cr[i] = -ux * nx[i] + -uy * ny[i] + -uz * nz[i];
        diskFormFactorSize(f0, b.t[i], b.q[i], b.G[i]);
    }
}

// A surface a shot touches: it receives (pairs with every shooting point), is updated after
// every shooting point, or both.
struct ShotItem {
    int index;
    Grid grid;
    bool receives;
    bool updated;
    float closeLength;
    KivColor diffuse;
    int receiver;  // position among the receiving surfaces, -1 when it does not receive
};

// Rows r0..r1-1 of an item's grid: the share of one lane.
struct Piece {
    int item;
    int r0, r1;
};

// Which surfaces can be between a shooting point and a receiving surface. A surface whose
// plane has the shooting point and every receiving point of the surface strictly on one side
// (with a margin far above the rounding of the surface test) can never be hit by a ray
// between them: the test's distance along the ray then lies before the receiver or beyond
// the shooter. Everything else is a candidate, tested as usual.
class Occluders {
  public:
    // Plane-side ranges of every receiving surface's points, for every surface.
    void build(const IntersectionState& vis, const std::vector<ShotItem>& items,
               const ShotScratch::Geometry* geometry, int shooter, OccluderMask mask,
               double largestCoordinate) {
        const VisibilitySurfaces& S = vis.surfaces();
        n_ = S.size();
        shooter_ = shooter;
        enabled_ = true;
        std::size_t receiving = 0, points = 0;
        for (const ShotItem& it : items)
            if (it.receives) {
                ++receiving;
                points += static_cast<std::size_t>(it.grid.count);
            }
        // The set-up costs points x surfaces per shot and the lists receiving surfaces x
        // surfaces per shooting point; where that is not small against the pairs (scenes of
        // very many small surfaces) the shot tests everything the usual way.
        if (static_cast<double>(points) * n_ > 6e7 ||
            static_cast<double>(receiving) * n_ > 8.0 * static_cast<double>(points) || n_ == 0) {
            enabled_ = false;
            return;
        }
        plane_.assign(static_cast<std::size_t>(n_), {});
        for (int g = 0; g < n_; ++g) {
            Plane& pl = plane_[static_cast<std::size_t>(g)];
            const float* n = S.planeNormal(g);
            pl.n[0] = n[0];
            pl.n[1] = n[1];
            pl.n[2] = n[2];
            pl.h = S.planeHeight(g);
            pl.never = (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f) || mask.skips(S.flags(g));
            pl.margin = 1e-5 * (1.0 + std::fabs(pl.h) + 2.0 * largestCoordinate);
            float lo[2], hi[2];
            S.boxTest(g, pl.axis, lo, hi);
            for (int a = 0; a < 2; ++a) {
                pl.lo[a] = lo[a];
                pl.hi[a] = hi[a];
            }
        }
        boxMargin_ = 1e-5 * (1.0 + 2.0 * largestCoordinate);
        box_.assign(receiving, {});
        range_.assign(receiving * static_cast<std::size_t>(n_), {});
        for (const ShotItem& it : items) {
            if (!it.receives) continue;
            Range* rr = &range_[static_cast<std::size_t>(it.receiver) * n_];
            Box& bx = box_[static_cast<std::size_t>(it.receiver)];
            for (int a = 0; a < 3; ++a) {
                bx.lo[a] = std::numeric_limits<double>::infinity();
                bx.hi[a] = -std::numeric_limits<double>::infinity();
            }
            for (int k = it.grid.first; k < it.grid.first + it.grid.count; ++k)
                for (int a = 0; a < 3; ++a) {
                    const double c = geometry[k].q[a];
                    // NaN makes the box useless: it covers everything.
                    if (!(c == c)) {
                        bx.lo[a] = -std::numeric_limits<double>::infinity();
                        bx.hi[a] = std::numeric_limits<double>::infinity();
                        bx.nan = true;
                    }
                    if (bx.nan) continue;
                    if (c < bx.lo[a]) bx.lo[a] = c;
                    if (c > bx.hi[a]) bx.hi[a] = c;
                }
            for (int g = 0; g < n_; ++g) {
                const Plane& pl = plane_[static_cast<std::size_t>(g)];
                double lo = std::numeric_limits<double>::infinity(), hi = -lo;
                for (int k = it.grid.first; k < it.grid.first + it.grid.count; ++k) {
                    const float* q = geometry[k].q;
                    const double s = pl.n[0] * q[0] + pl.n[1] * q[1] + pl.n[2] * q[2] - pl.h;
                    // NaN makes the range useless: no side is certain.
                    if (!(s == s)) {
                        lo = -std::numeric_limits<double>::infinity();
                        hi = std::numeric_limits<double>::infinity();
                        break;
                    }
                    if (s < lo) lo = s;
                    if (s > hi) hi = s;
                }
                const double mag = std::max(std::fabs(lo), std::fabs(hi));
                rr[g] = {lo, hi, pl.margin + (std::isfinite(mag) ? 2e-6 * mag : 0.0)};
            }
        }
    }

    bool enabled() const { return enabled_; }
    int surfaceCount() const { return n_; }

    // Plane sides of a shooting point, for every surface.
    void sides(const float P[3], std::vector<double>& out) const {
        out.resize(static_cast<std::size_t>(n_));
        for (int g = 0; g < n_; ++g) {
            const Plane& pl = plane_[static_cast<std::size_t>(g)];
            out[static_cast<std::size_t>(g)] = pl.n[0] * P[0] + pl.n[1] * P[1] + pl.n[2] * P[2] - pl.h;
        }
    }

    // The candidates between the shooting point P (with its plane sides) and a receiving
    // surface. Besides the plane sides, a surface is no candidate when its box test cannot
    // pass: every hit point lies between P and a receiving point, so within the box around
    // P and the receiving points (widened by far more than the rounding of the hit point).
    void candidates(const float P[3], const std::vector<double>& sP, const ShotItem& it,
                    std::vector<std::int32_t>& out) const {
        out.clear();
        const Range* rr = &range_[static_cast<std::size_t>(it.receiver) * n_];
        const Box& fb = box_[static_cast<std::size_t>(it.receiver)];
        double lo[3], hi[3];
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(fb.lo[a], static_cast<double>(P[a])) - boxMargin_;
            hi[a] = std::max(fb.hi[a], static_cast<double>(P[a])) + boxMargin_;
            if (!(P[a] == P[a])) {
                lo[a] = -std::numeric_limits<double>::infinity();
                hi[a] = std::numeric_limits<double>::infinity();
            }
        }
        for (int g = 0; g < n_; ++g) {
            const Plane& pl = plane_[static_cast<std::size_t>(g)];
            if (g == it.index || g == shooter_ || pl.never) continue;
            const double s = sP[static_cast<std::size_t>(g)];
            const Range& r = rr[g];
            const bool apart =
                (r.lo > r.margin && s > r.margin) || (r.hi < -r.margin && s < -r.margin);
            if (apart) continue;
            bool outside = false;
            for (int a = 0; a < 2; ++a) {
                const int axis = pl.axis[a];
                if (pl.hi[a] < lo[axis] || pl.lo[a] > hi[axis]) outside = true;
            }
            if (!outside) out.push_back(g);
        }
    }

  private:
    struct Plane {
        double n[3];
        double h;
        double margin;
        bool never;  // no ray can hit it, or the filter keeps it out
        int axis[2];  // the box test: the hit point within [lo, hi] on these axes
        double lo[2], hi[2];
    };
    struct Range {
        double lo, hi, margin;
    };
    struct Box {
        double lo[3], hi[3];
        bool nan = false;
    };
    double boxMargin_ = 0.0;
    std::vector<Box> box_;
    int n_ = 0;
    int shooter_ = -1;
    bool enabled_ = false;
    std::vector<Plane> plane_;
    std::vector<Range> range_;
};

// Advances a ray counter by n queries, clearing the ray numbers where it wraps, as n queries
// in a row would.
void advanceRayCounter(IntersectionState& vis, std::uint64_t n) {
    while (n > 0) {
        if (vis.rayCounter < 0 || vis.rayCounter >= kRayCounterWrap - 1) {
            vis.surfaces().clearRayNumbers();
            vis.rayCounter = 1;
            --n;
            continue;
        }
        const std::uint64_t room = static_cast<std::uint64_t>(kRayCounterWrap - 1 - vis.rayCounter);
        const std::uint64_t step = n < room ? n : room;
        vis.rayCounter += static_cast<std::int32_t>(step);
        n -= step;
    }
}

}  // namespace

// The surface shot. The pairs of one shooting point are visited in a fixed order (receiving
// surfaces by index, their points in index order), and the shadow cache carries from pair to
// pair. Threads ("lanes") each own a contiguous run of that order, whole rows of receiving
// surfaces, and go through every shooting point in turn, each on its own: the energy a point
// gains is added in the same order whatever the number of lanes. A lane that starts in the
// middle of the order does not know the shadow cache the pairs before it leave; it answers
// by the grid walk alone while that cannot differ (a blocked walk is blocked whatever the
// cache holds, and a ray that no opaque surface meets leaves the cache empty), and in the
// rare other case it replays the pairs before it from the last point where the cache was
// known empty.
template <bool kIndirect>
void Shooter::shootFromSurface() {
    ShootingState& st = s_.shooting;
    auto& records = s_.surfaces.records;
    const int surfaceCount = records.instanceCount();
    const int shooter = st.shooterIndex;
    if (shooter < 0 || shooter >= surfaceCount) {
        toneReproduction(s_);
        return;
    }
    KivParentSurface& S = records[shooter];
    st.shooterNormal = normalise(S.getPlaneNormal());

    // Shooting points: the shooter's indirect points for shoot type 4, otherwise its points.
    const bool fromIndirect = kIndirect && st.shootType == kShootIndirect;
    Grid sg;
    const bool shooterValid = fromIndirect ? indirectGrid(S, s_.vertices.indirect.size(), sg)
                                           : directGrid(S, s_.vertices.direct.size(), sg);
    auto shooterPoint = [&](int k) -> const KivVertex& {
        const std::size_t i = static_cast<std::size_t>(k);
        if (fromIndirect) return s_.vertices.indirect[i];
        return s_.vertices.direct[i];
    };

    using Vertex = std::conditional_t<kIndirect, KivIndirectVertex, KivVertex>;
    std::vector<Vertex>& points = [&]() -> std::vector<Vertex>& {
        if constexpr (kIndirect)
            return s_.vertices.indirect;
        else
            return s_.vertices.direct;
    }();
    const std::size_t pointCount = points.size();
    const int shooterFlags = S.getFlags();

    // Receiving surfaces and the surfaces of the update pass, in index order.
    std::vector<ShotItem> items;
    std::vector<int> receivers;  // item of each receiving surface
    items.reserve(static_cast<std::size_t>(surfaceCount));
    for (int fi = 0; fi < surfaceCount; ++fi) {
        KivParentSurface& f = records[fi];
        Grid g;
        if (!(kIndirect ? indirectGrid(f, pointCount, g) : directGrid(f, pointCount, g))) continue;
        const int flags = f.getFlags();
        ShotItem it{fi, g, false, false, 0.0f, f.getDiffuse(), -1};
        if (fi != shooter && (flags & kSurfaceNotCounted) == 0 &&
            !((flags & kSurfaceSurvey) != 0 && (shooterFlags & kSurfaceSurvey) != 0)) {
            it.receives = true;
            it.closeLength = kIndirect
                                 ? closeLength(f.getWIntervalIndirect(), f.getHIntervalIndirect())
                                 : closeLength(f.getWInterval(), f.getHInterval());
            it.receiver = static_cast<int>(receivers.size());
            receivers.push_back(static_cast<int>(items.size()));
        }
        if (kIndirect) {
            it.updated = fi != shooter;
        } else {
            it.updated = !((st.shootType == kShootSurface && fi == shooter) ||
                           (st.shootType == kShootSurvey && (flags & kSurfaceSurvey) != 0));
        }
        if (it.receives || it.updated) items.push_back(it);
    }

    // Packed copies of the points of these surfaces.
    ShotScratch& sc = st.scratch;
    sc.geometry.resize(pointCount);
    sc.reflect.resize(pointCount);
    sc.current.resize(pointCount);
    sc.received.resize(pointCount);
    sc.unshot.resize(pointCount);
    sc.flags.resize(pointCount);
    for (std::vector<float>* a : {&sc.qx, &sc.qy, &sc.qz, &sc.nx, &sc.ny, &sc.nz})
        a->resize(pointCount);
    if (kIndirect) sc.indirect.resize(pointCount);
    const float bleeding = s_.solverParameters.colorBleeding;
    double largestCoordinate = 0.0;
    auto widen = [&largestCoordinate](float x, float y, float z) {
        const double m = std::fabs(static_cast<double>(x)) + std::fabs(static_cast<double>(y)) +
                         std::fabs(static_cast<double>(z));
        if (m > largestCoordinate) largestCoordinate = m;
    };
    for (const ShotItem& u : items) {
        for (int k = u.grid.first; k < u.grid.first + u.grid.count; ++k) {
            const Vertex& v = points[static_cast<std::size_t>(k)];
            const std::size_t i = static_cast<std::size_t>(k);
            const KivVector n = normalise(v.normal);
            sc.geometry[i] = {{v.receivePoint.x, v.receivePoint.y, v.receivePoint.z},
                              {n.x, n.y, n.z},
                              v.inside(),
                              0.0f};
            sc.qx[i] = v.receivePoint.x;
            sc.qy[i] = v.receivePoint.y;
            sc.qz[i] = v.receivePoint.z;
            sc.nx[i] = n.x;
            sc.ny[i] = n.y;
            sc.nz[i] = n.z;
            widen(v.receivePoint.x, v.receivePoint.y, v.receivePoint.z);
            const KivColor R = bleedReflectance(v.reflectance, bleeding);
            sc.reflect[i] = {R.r, R.g, R.b};
            sc.current[i] = {v.current.r, v.current.g, v.current.b};
            sc.received[i] = {v.received.r, v.received.g, v.received.b};
            sc.unshot[i] = {v.unshot.r, v.unshot.g, v.unshot.b};
            sc.flags[i] = v.shotFlags;
            if constexpr (kIndirect) sc.indirect[i] = {v.indirect.r, v.indirect.g, v.indirect.b};
        }
    }
    const int shooterCount = shooterValid ? sg.count : 0;
    for (int sk = 0; sk < shooterCount; ++sk) {
        const KivPoint& p = shooterPoint(sg.first + sk).shootPoint;
        widen(p.x, p.y, p.z);
    }

    if (!s_.intersection.isPreparedFor(s_.voxels)) prepareVisibility(s_);
    const IntersectionState& visibility = s_.intersection;
    const VoxelGrid& voxels = s_.voxels;
    const bool walks = visibility.walks(voxels);
    // While a light shoots, the shooter index names a light: no surface is excluded as the
    // shooter.
    const std::int32_t excluded = st.shootType != kShootTypeLight ? st.shooterIndex : -1;
    const OccluderMask mask = occluderMask(st, {});
    Occluders occluders;
    if (walks) occluders.build(visibility, items, sc.geometry.data(), excluded, mask, largestCoordinate);

    // The lanes' shares: contiguous runs of rows, cut where no point's update looks across the
    // cut (both rows next to it wholly inside their polygon) so that a lane reads only what it
    // wrote.
    const ShotScratch::Geometry* geometry = sc.geometry.data();
    std::uint64_t work = 0;
    for (const ShotItem& it : items)
        if (it.receives) work += static_cast<std::uint64_t>(it.grid.count);
    int laneCount = solverThreadCount();
    if (static_cast<std::uint64_t>(laneCount) > work / 64 + 1)
        laneCount = static_cast<int>(work / 64 + 1);
    {
        // Surfaces sharing sample points cannot be split between lanes.
        std::vector<std::pair<int, int>> spans;
        for (const ShotItem& it : items) spans.push_back({it.grid.first, it.grid.count});
        std::sort(spans.begin(), spans.end());
        for (std::size_t k = 1; k < spans.size(); ++k)
            if (spans[k - 1].first + spans[k - 1].second > spans[k].first) laneCount = 1;
    }
    std::vector<std::vector<Piece>> shares(static_cast<std::size_t>(laneCount));
    {
        auto wholeRowInside = [&](const ShotItem& it, int row) {
            for (int i = 0; i < it.grid.width; ++i)
                if (geometry[it.grid.first + row * it.grid.width + i].inside != 1.0f) return false;
            return true;
        };
        std::uint64_t done = 0;
        int lane = 0;
        for (int ii = 0; ii < static_cast<int>(items.size()); ++ii) {
            const ShotItem& it = items[static_cast<std::size_t>(ii)];
            const int rows = it.grid.width > 0 ? it.grid.height : 0;
            int r0 = 0;
            for (int r = 0; r < rows; ++r) {
                if (it.receives) done += static_cast<std::uint64_t>(it.grid.width);
                const bool last = r + 1 == rows;
                const std::uint64_t goal = work * static_cast<std::uint64_t>(lane + 1) /
                                           static_cast<std::uint64_t>(laneCount);
                if (!last && lane + 1 < laneCount && done >= goal &&
                    (!it.updated || (wholeRowInside(it, r) && wholeRowInside(it, r + 1)))) {
                    shares[static_cast<std::size_t>(lane)].push_back({ii, r0, r + 1});
                    r0 = r + 1;
                    ++lane;
                }
            }
            shares[static_cast<std::size_t>(lane)].push_back({ii, r0, rows});
            const std::uint64_t goal = work * static_cast<std::uint64_t>(lane + 1) /
                                       static_cast<std::uint64_t>(laneCount);
            if (lane + 1 < laneCount && done >= goal) ++lane;
        }
    }

    const bool hdri = st.shooterType == kKivHDRILight;
    Rgb* const current = sc.current.data();
    unsigned char* const flags = sc.flags.data();
    const KivColor nsColor = KivColor::make(st.shooterNormal.x, st.shooterNormal.y, st.shooterNormal.z);

    // Per lane: the query state and the counts. Each lane on cache lines of its own: the
    // counters and the shadow cache change with every pair, and lanes sharing a line would
    // stall one another on every write.
    struct alignas(64) Lane {
        QueryLane q;
        std::vector<double> sides;
        std::vector<std::int32_t> cand;
        std::vector<std::int32_t> replayCand;
        std::vector<std::uint8_t> only;  // 1 for the surfaces in cand
        std::uint64_t queries = 0;
        std::uint64_t replays = 0;
    };
    std::vector<Lane> lanes(static_cast<std::size_t>(laneCount));

    auto shootingPointAt = [&](int sk, ShootingPoint& s) {
        const KivVertex& sv = shooterPoint(sg.first + sk);
        if (sv.inside() == 0.0f || !hasEnergy(sv.unshot)) return false;
        s.P[0] = sv.shootPoint.x;
        s.P[1] = sv.shootPoint.y;
        s.P[2] = sv.shootPoint.z;
        s.A = sv.area;
        s.ns[0] = nsColor.r;
        s.ns[1] = nsColor.g;
        s.ns[2] = nsColor.b;
        s.U = sv.unshot;
        return true;
    };

    // The shadow cache the pairs of one shooting point leave before receiving point k of
    // receiving surface ri, found by replaying them from the last pair that no opaque surface
    // could block (after it the cache is empty), or from the first pair.
    auto replayShadow = [&](Lane& lane, const ShootingPoint& s, const std::vector<double>& sides,
                            int shooterCell, int ri, int k) -> std::int32_t {
        int sri = 0, sk0 = -1;  // replay from receiving point sk0 of surface sri on
        bool found = false;
        for (int r = ri; r >= 0 && !found; --r) {
            const ShotItem& it = items[static_cast<std::size_t>(receivers[static_cast<std::size_t>(r)])];
            const int from = r == ri ? k - 1 : it.grid.first + it.grid.count - 1;
            if (from < it.grid.first) continue;
            if (occluders.enabled()) occluders.candidates(s.P, sides, it, lane.replayCand);
            for (int j = from; j >= it.grid.first; --j) {
                const ShotScratch::Geometry& g = geometry[j];
                Pair pr;
                if (formFactor(g, s, pr) != kPairLit || !(g.inside > 0.0f)) continue;
                const VisibilitySurfaces::Ray ray = pairRay(g, pr);
                const bool blockable =
                    occluders.enabled()
                        ? visibility.opaqueHit(ray, it.index, excluded, mask, lane.replayCand.data(),
                                               static_cast<int>(lane.replayCand.size()))
                        : visibility.opaqueHit(ray, it.index, excluded, mask, nullptr, -1);
                if (!blockable) {
                    sri = r;
                    sk0 = j + 1;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            sri = 0;
            sk0 = -1;
        }
        lane.q.shadowSurfaceIndex = -1;
        for (int r = sri; r <= ri; ++r) {
            const ShotItem& it = items[static_cast<std::size_t>(receivers[static_cast<std::size_t>(r)])];
            const int from = (r == sri && sk0 >= 0) ? sk0 : it.grid.first;
            const int to = r == ri ? k : it.grid.first + it.grid.count;
            for (int j = from; j < to; ++j) {
                const ShotScratch::Geometry& g = geometry[j];
                Pair pr;
                if (formFactor(g, s, pr) != kPairLit || !(g.inside > 0.0f)) continue;
                visibility.judgeLane(lane.q, voxels, pairRay(g, pr), it.index, excluded,
                                     shooterCell, mask);
            }
        }
        return lane.q.shadowSurfaceIndex;
    };

    auto runLane = [&](int laneIndex) {
        Lane& lane = lanes[static_cast<std::size_t>(laneIndex)];
        lane.q.reset(visibility.surfaces().size());
        lane.only.assign(static_cast<std::size_t>(visibility.surfaces().size()), 0);
        std::unique_ptr<PairBatch> batchStore = std::make_unique<PairBatch>();
        PairBatch& batch = *batchStore;
        const std::vector<Piece>& share = shares[static_cast<std::size_t>(laneIndex)];
        // The first lane starts with the first pair of every shooting point.
        const bool firstLane = laneIndex == 0;
        for (int sk = 0; sk < shooterCount; ++sk) {
            ShootingPoint s;
            if (!shootingPointAt(sk, s)) continue;
            const KivPoint P = KivPoint::make(s.P[0], s.P[1], s.P[2]);
            const int shooterCell = walks ? IntersectionState::cellOf(voxels, P) : -1;
            if (occluders.enabled()) occluders.sides(s.P, lane.sides);
            // Known: the shadow cache is that of the sequence of pairs so far.
            bool known = firstLane;
            lane.q.shadowSurfaceIndex = -1;
            for (const Piece& pc : share) {
                const ShotItem& it = items[static_cast<std::size_t>(pc.item)];
                if (!it.receives) continue;
                const std::int32_t* cand = nullptr;
                int candCount = -1;  // -1: every surface may be in the way
                const std::uint8_t* only = nullptr;
                if (occluders.enabled()) {
                    for (const std::int32_t g : lane.cand) lane.only[static_cast<std::size_t>(g)] = 0;
                    occluders.candidates(s.P, lane.sides, it, lane.cand);
                    cand = lane.cand.data();
                    candCount = static_cast<int>(lane.cand.size());
                    for (const std::int32_t g : lane.cand) lane.only[static_cast<std::size_t>(g)] = 1;
                    only = lane.only.data();
                }
                const float close = it.closeLength;
                const int from = it.grid.first + pc.r0 * it.grid.width;
                const int to = it.grid.first + pc.r1 * it.grid.width;
                for (int k = from; k < to; ++k) {
                    const int bi = (k - from) % kBatch;
                    if (bi == 0) pairBatch(sc, k, std::min(kBatch, to - k), s, batch);
                    const ShotScratch::Geometry& g = geometry[k];
                    flags[k] = kShotReachedDark;
                    if (!(batch.f0[bi] >= kKivEnergyEpsilon)) continue;
                    Pair pr;
                    pr.u[0] = batch.ux[bi];
                    pr.u[1] = batch.uy[bi];
                    pr.u[2] = batch.uz[bi];
                    pr.dist = batch.dist[bi];
                    const float F = diskFormFactorHorizon(batch.t[bi], batch.q[bi], batch.G[bi], batch.cr[bi]);
                    Rgb& c = current[k];
                    if (!(F >= kKivEnergyEpsilon)) {
                        c = {0.0f, 0.0f, 0.0f};
                        continue;
                    }
                    float er = F * s.U.r, eg = F * s.U.g, eb = F * s.U.b;
                    if (g.inside > 0.0f) {
                        ++lane.queries;
                        float seen = kRayFree;
                        const KivColor* transparency = nullptr;
                        if (walks) {
                            const VisibilitySurfaces::Ray ray = pairRay(g, pr);
                            // A few candidates are quicker to test directly than to walk to,
                            // unless the cached blocker is among them (then it likely answers).
                            const std::int32_t cached = lane.q.shadowSurfaceIndex;
                            const bool cacheLikely = known && cached >= 0 && only != nullptr &&
                                                     only[static_cast<std::size_t>(cached)] != 0;
                            if (candCount == 0 ||
                                (candCount > 0 && candCount <= 16 && !cacheLikely &&
                                 !visibility.anyHit(ray, it.index, excluded, mask, cand, candCount))) {
                                // Nothing can be hit: free, and the shadow cache is emptied.
                                lane.q.shadowSurfaceIndex = -1;
                                known = true;
                            } else if (known) {
                                seen = visibility.judgeLane(lane.q, voxels, ray, it.index, excluded,
                                                            shooterCell, mask, only);
                            } else {
                                lane.q.shadowSurfaceIndex = -1;
                                seen = visibility.judgeLane(lane.q, voxels, ray, it.index, excluded,
                                                            shooterCell, mask, only);
                                if (seen != kRayBlocked || st.alwaysReplay) {
                                    if (!st.alwaysReplay &&
                                        !visibility.opaqueHit(ray, it.index, excluded, mask, cand,
                                                              candCount)) {
                                        known = true;
                                    } else {
                                        // The cache left by the pairs before could block this
                                        // ray: find it and answer as the sequence would.
                                        ++lane.replays;
                                        lane.q.shadowSurfaceIndex = replayShadow(
                                            lane, s, lane.sides, shooterCell, it.receiver, k);
                                        known = true;
                                        seen = visibility.judgeLane(lane.q, voxels, ray, it.index,
                                                                    excluded, shooterCell, mask,
                                                                    only);
                                    }
                                }
                            }
                            if (seen == kRayTransmitted) transparency = &lane.q.transparencyColorResult;
                        }
                        if (seen == kRayBlocked) {
                            er = eg = eb = 0.0f;
                        } else {
                            if (transparency != nullptr) {
                                const KivColor& t = *transparency;
                                er = er * t.r;
                                eg = eg * t.g;
                                eb = eb * t.b;
                            }
                            flags[k] = pr.dist < close ? kShotLitClose : kShotLit;
                        }
                    }
                    c = {er, eg, eb};
                }
            }

            // The update pass on this lane's rows (surfaces shoot with shooter type 9:
            // received gains what arrived, unshot the reflected part over pi).
            for (const Piece& pc : share) {
                const ShotItem& it = items[static_cast<std::size_t>(pc.item)];
                if (!it.updated) continue;
                const Grid& g = it.grid;
                const ShotScratch::Geometry* gv = geometry + g.first;
                const unsigned char* fv = flags + g.first;
                auto litAt = [gv, fv](int k) {
                    return gv[k].inside == 1.0f && (fv[k] & kShotLit) != 0;
                };
                auto insideAt = [gv](int k) { return gv[k].inside == 1.0f; };
                for (int j = pc.r0; j < pc.r1; ++j) {
                    for (int i = 0; i < g.width; ++i) {
                        const int local = i + j * g.width;
                        const std::size_t k = static_cast<std::size_t>(g.first + local);
                        Rgb& c = sc.current[k];
                        if constexpr (kIndirect) {
                            const Rgb& R = sc.reflect[k];
                            if (gv[local].inside == 1.0f) {
                                addRgb(sc.indirect[k], c.r, c.g, c.b);
                                addRgb(sc.received[k], c.r, c.g, c.b);
                                addRgb(sc.unshot[k], c.r * R.r * kShootInvPi,
                                       c.g * R.g * kShootInvPi, c.b * R.b * kShootInvPi);
                            } else if (neighbourReceives(i, j, g.width, g.height, litAt,
                                                         insideAt)) {
                                addRgb(sc.indirect[k], c.r, c.g, c.b);
                                addRgb(sc.received[k], c.r, c.g, c.b);
                            }
                        } else {
                            // The reflectance was packed with the colour bleeding applied.
                            const Rgb& rho = sc.reflect[k];
                            PointFactors p;
                            p.R = KivColor::make(rho.r, rho.g, rho.b);
                            p.inv = KivColor::make(1.0f, 1.0f, 1.0f);
                            p.k = kShootInvPi;
                            if (hdri) {
                                const bool positive = p.R.r > kKivEnergyEpsilon &&
                                                      p.R.g > kKivEnergyEpsilon &&
                                                      p.R.b > kKivEnergyEpsilon;
                                p.inv = positive ? KivColor::make(1.0f / p.R.r, 1.0f / p.R.g,
                                                                  1.0f / p.R.b)
                                                 : KivColor::make(0.0f, 0.0f, 0.0f);
                                p.R = KivColor::make(1.0f, 1.0f, 1.0f);
                                p.k = 1.0f;
                            }
                            if (gv[local].inside == 1.0f) {
                                addRgb(sc.received[k], c.r * p.inv.r, c.g * p.inv.g,
                                       c.b * p.inv.b);
                                addRgb(sc.unshot[k], c.r * p.R.r * p.k, c.g * p.R.g * p.k,
                                       c.b * p.R.b * p.k);
                            } else if (neighbourReceives(i, j, g.width, g.height, litAt,
                                                         insideAt)) {
                                addRgb(sc.received[k], c.r * p.inv.r, c.g * p.inv.g,
                                       c.b * p.inv.b);
                            }
                        }
                        c = {0.0f, 0.0f, 0.0f};
                    }
                }
            }
        }
    };

    const int poolLanes = solverThreadCount();
    if (laneCount > 1) {
        if (!st.pool || st.pool->lanes() != poolLanes) st.pool = std::make_unique<WorkerPool>(poolLanes);
        st.pool->run([&](int lane) {
            if (lane < laneCount) runLane(lane);
        });
    } else {
        runLane(0);
    }

    // What the sequence of queries leaves in the scene's query state: the ray counter, the
    // shadow cache and the transparency result of the last query.
    IntersectionState& vis = s_.intersection;
    std::uint64_t queries = 0;
    for (const Lane& lane : lanes) {
        queries += lane.queries;
        st.replayCount += lane.replays;
    }
    vis.surfaces().clearRayNumbers();
    advanceRayCounter(vis, queries);
    int lastShooting = -1;
    std::uint64_t shootingCount = 0;
    ShootingPoint lastPoint{};
    for (int sk = 0; sk < shooterCount; ++sk) {
        ShootingPoint s;
        if (!shootingPointAt(sk, s)) continue;
        lastShooting = sk;
        lastPoint = s;
        ++shootingCount;
    }
    const bool anyShot = lastShooting >= 0;
    if (anyShot) vis.shadowSurfaceIndex = -1;
    for (int sk = lastShooting; sk >= 0 && queries > 0; --sk) {
        ShootingPoint s;
        if (!shootingPointAt(sk, s)) continue;
        int lastRi = -1, lastK = -1;
        for (int r = static_cast<int>(receivers.size()) - 1; r >= 0 && lastRi < 0; --r) {
            const ShotItem& it = items[static_cast<std::size_t>(receivers[static_cast<std::size_t>(r)])];
            for (int j = it.grid.first + it.grid.count - 1; j >= it.grid.first; --j) {
                Pair pr;
                if (formFactor(geometry[j], s, pr) == kPairLit && geometry[j].inside > 0.0f) {
                    lastRi = r;
                    lastK = j;
                    break;
                }
            }
        }
        if (lastRi < 0) continue;
        if (!walks) {
            vis.transparencyColorResult = KivColor(1.0f, 1.0f, 1.0f, 1.0f);
            break;
        }
        Lane& lane = lanes[0];
        const int shooterCell =
            IntersectionState::cellOf(voxels, KivPoint::make(s.P[0], s.P[1], s.P[2]));
        if (occluders.enabled()) occluders.sides(s.P, lane.sides);
        lane.q.shadowSurfaceIndex = replayShadow(lane, s, lane.sides, shooterCell, lastRi, lastK);
        const ShotItem& it = items[static_cast<std::size_t>(receivers[static_cast<std::size_t>(lastRi)])];
        Pair pr;
        formFactor(geometry[lastK], s, pr);
        visibility.judgeLane(lane.q, voxels, pairRay(geometry[lastK], pr), it.index, excluded,
                             shooterCell, mask);
        vis.transparencyColorResult = lane.q.transparencyColorResult;
        if (sk == lastShooting) vis.shadowSurfaceIndex = lane.q.shadowSurfaceIndex;
        break;
    }
    st.pairCount += work * shootingCount;

    if (anyShot) {
        // The shooter and receiver values the per-point steps leave behind.
        st.shooterUnshot = lastPoint.U;
        st.shooterPosition = KivPoint::make(lastPoint.P[0], lastPoint.P[1], lastPoint.P[2]);
        KivVector lastReceiverNormal = st.receiverNormal;
        for (int ri : receivers) {
            const ShotItem& it = items[static_cast<std::size_t>(ri)];
            st.receiverDiffuse = it.diffuse;
            st.closeLengthThreshold = it.closeLength;
            if (it.grid.count > 0) {
                const ShotScratch::Geometry& g = geometry[it.grid.first + it.grid.count - 1];
                st.receiverPoint = KivPoint::make(g.q[0], g.q[1], g.q[2]);
                lastReceiverNormal = KivVector::make(g.n[0], g.n[1], g.n[2]);
            }
        }
        const ShotItem* lastUpdated = nullptr;
        for (const ShotItem& it : items)
            if (it.updated) lastUpdated = &it;
        if (lastUpdated != nullptr) {
            const KivParentSurface& f = records[lastUpdated->index];
            st.receiverFirst = lastUpdated->grid.first;
            st.receiverWidth = lastUpdated->grid.width;
            st.receiverHeight = lastUpdated->grid.height;
            st.receiverNormal = f.getPlaneNormal();
            st.receiverDiffuse = f.getDiffuse();
        } else {
            st.receiverNormal = lastReceiverNormal;
        }
        for (const ShotItem& u : items) {
            if (!u.updated) continue;
            for (int k = u.grid.first; k < u.grid.first + u.grid.count; ++k) {
                Vertex& v = points[static_cast<std::size_t>(k)];
                const std::size_t i = static_cast<std::size_t>(k);
                v.current.r = sc.current[i].r;
                v.current.g = sc.current[i].g;
                v.current.b = sc.current[i].b;
                v.received.r = sc.received[i].r;
                v.received.g = sc.received[i].g;
                v.received.b = sc.received[i].b;
                v.unshot.r = sc.unshot[i].r;
                v.unshot.g = sc.unshot[i].g;
                v.unshot.b = sc.unshot[i].b;
                v.shotFlags = sc.flags[i];
                if constexpr (kIndirect) {
                    v.indirect.r = sc.indirect[i].r;
                    v.indirect.g = sc.indirect[i].g;
                    v.indirect.b = sc.indirect[i].b;
                }
            }
        }
    }

    clearShooter();
    toneReproduction(s_);
}

void Shooter::surfaceShot() { shootFromSurface<false>(); }
void Shooter::indirectSurfaceShot() { shootFromSurface<true>(); }

void Shooter::clearShooter() {
    ShootingState& st = s_.shooting;
    if (st.shooterType != kKivSurfaceShooter) {
        if (KivLight* L = s_.lights.at(st.shooterIndex)) L->alreadyShoot = 1;
        return;
    }
    const KivParentSurface* f = s_.surfaces.at(st.shooterIndex);
    if (f == nullptr) return;
    const KivColor zero = KivColor::make(0.0f, 0.0f, 0.0f);
    Grid g;
    if (st.shootType == kShootIndirect) {
        if (!indirectGrid(*f, s_.vertices.indirect.size(), g)) return;
        for (int k = 0; k < g.count; ++k)
            s_.vertices.indirect[static_cast<std::size_t>(g.first + k)].unshot = zero;
    } else {
        if (!directGrid(*f, s_.vertices.direct.size(), g)) return;
        for (int k = 0; k < g.count; ++k)
            s_.vertices.direct[static_cast<std::size_t>(g.first + k)].unshot = zero;
    }
}

// ---------------------------------------------------------------------------------------------
// Choosing the next shooter

int Shooter::chooseNextLight(int requestedType) {
    ShootingState& st = s_.shooting;
    const int n = s_.lights.endedCount();
    auto available = [&](int i) -> KivLight* {
        KivLight* L = s_.lights.at(i);
        return (L != nullptr && L->alreadyShoot == 0) ? L : nullptr;
    };
    int chosen = -1;
    char chosenType = 0;
    if (requestedType == 0) {
        // Environment lights first, then sky, then directional lights, each by index.
        for (const char type : {kKivHDRILight, kKivSkyLight, kKivDirectionalLight}) {
            for (int i = 0; i < n && chosen < 0; ++i) {
                KivLight* L = available(i);
                if (L != nullptr && L->getType() == type) {
                    chosen = i;
                    chosenType = type;
                }
            }
            if (chosen >= 0) break;
        }
        if (chosen < 0) {
            // Any other light: the strongest, the lower index on ties.
            float best = 0.0f;
            for (int i = 0; i < n; ++i) {
                KivLight* L = available(i);
                if (L == nullptr) continue;
                const char type = L->getType();
                if (type == kKivHDRILight || type == kKivSkyLight || type == kKivDirectionalLight)
                    continue;
                const KivColor u = L->getUnshot();
                float m = u.r;
                if (u.g > m) m = u.g;
                if (u.b > m) m = u.b;
                if (m > best) {
                    best = m;
                    chosen = i;
                    chosenType = type;
                }
            }
        }
    } else {
        for (int i = 0; i < n; ++i) {
            KivLight* L = available(i);
            if (L != nullptr && L->getType() == static_cast<char>(requestedType)) {
                chosen = i;
                chosenType = L->getType();
                break;
            }
        }
    }
    if (chosen < 0) {
        if (requestedType == 0) st.shooterType = 0;
        return -1;
    }
    st.shooterIndex = chosen;
    st.shooterType = chosenType;
    return chosen;
}

int Shooter::chooseNext(int requestedType) {
    return s_.shooting.shootType == kShootLight ? chooseNextLight(requestedType)
                                                : chooseNextSurface();
}

int Shooter::chooseNextSurface() {
    ShootingState& st = s_.shooting;
    const bool survey = st.shootType == kShootSurvey;
    const bool indirect = st.shootType == kShootIndirect;
    const int n = s_.surfaces.instanceCount();
    int chosen = -1;
    float best = 0.0f;
    for (int i = 0; i < n; ++i) {
        const KivParentSurface& f = s_.surfaces.records[i];
        const int flags = f.getFlags();
        if (survey ? (flags & kSurfaceSurvey) == 0 : (flags & kSurfaceNoShoot) != 0) continue;
        Grid g;
        float sum = 0.0f;
        if (indirect) {
            if (!indirectGrid(f, s_.vertices.indirect.size(), g)) continue;
            for (int k = 0; k < g.count; ++k) {
                const KivColor& u =
                    s_.vertices.indirect[static_cast<std::size_t>(g.first + k)].unshot;
                sum += (u.r + u.g + u.b) * 0.33333334f;
            }
        } else {
            if (!directGrid(f, s_.vertices.direct.size(), g)) continue;
            for (int k = 0; k < g.count; ++k) {
                const KivColor& u =
                    s_.vertices.direct[static_cast<std::size_t>(g.first + k)].unshot;
                sum += (u.r + u.g + u.b) * 0.33333334f;
            }
        }
        if (sum > best) {
            best = sum;
            chosen = i;
        }
    }
    if (chosen < 0) {
        st.shooterType = 0;
        return -1;
    }
    st.shooterIndex = chosen;
    return chosen;
}

// ---------------------------------------------------------------------------------------------

bool Shooter::outputPrivate(const char* path) {
    if (path == nullptr) return false;
    std::FILE* f = std::fopen(path, "a");
    if (f == nullptr) return false;
    const ShootingState& st = s_.shooting;
    auto triple = [f](float a, float b, float c) { std::fprintf(f, "%f %f %f\n", a, b, c); };
    std::fprintf(f, "%d\n", st.shootType);
    std::fprintf(f, "%d\n", st.shooterType);
    std::fprintf(f, "%d\n", st.shooterIndex);
    triple(st.shooterUnshot.r, st.shooterUnshot.g, st.shooterUnshot.b);
    triple(st.shooterPosition.x, st.shooterPosition.y, st.shooterPosition.z);
    triple(st.shooterDirection.x, st.shooterDirection.y, st.shooterDirection.z);
    std::fprintf(f, "%f\n", st.falloffStart);
    std::fprintf(f, "%f\n", st.falloffEnd);
    std::fprintf(f, "%f\n", st.beamCos);
    std::fprintf(f, "%f\n", st.fieldCos);
    std::fprintf(f, "%f\n", st.sourceSpotCoefficient);
    std::fprintf(f, "%d\n", st.receiverSurface);
    triple(st.receiverPoint.x, st.receiverPoint.y, st.receiverPoint.z);
    triple(st.receiverNormal.x, st.receiverNormal.y, st.receiverNormal.z);
    triple(st.receiverDiffuse.r, st.receiverDiffuse.g, st.receiverDiffuse.b);
    std::fprintf(f, "%d\n", st.receiverWidth);
    std::fprintf(f, "%d\n", st.receiverHeight);
    std::fprintf(f, "%d\n", st.receiverFirst);
    std::fprintf(f, "%f\n", st.closeLengthThreshold);
    std::fclose(f);
    return true;
}

}  // namespace kiv
