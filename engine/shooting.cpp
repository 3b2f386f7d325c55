/*
 * Builds the arc-cosine tables the shooting state interpolates, and carries the Shooter's steps of
 * a radiosity shot over the scene s_. A light shot sets the shooter's parameters, then writes each
 * direct point's catch into its current energy, surface by surface. An update pass then turns what
 * points caught into received and unshot energy; a split form of that pass lets a point shot once
 * be updated right after its shot and leaves the rest for later. Then the shooter's unshot energy
 * is cleared and the next light or surface is chosen. The steps share state through the scene's
 * ShootingState, including receiver fields that each pass leaves holding the last surface it
 * worked.
 */
#include "engine/shooting.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/intersection.h"
#include "engine/light.h"
#include "engine/scene.h"
#include "engine/shooting_internal.h"
#include "engine/tone.h"

namespace kiv {

using namespace shooting_detail;

// ---------------------------------------------------------------------------------------------
// Arc-cosine tables

void ShootingState::initializeAcosTable() {
    // Entry i holds acos(i * 0.000025); for example, entry 20000 holds acos(0.5). interpolateAcos
    // indexes this table with x * kAcosScale1, so that scale must stay the inverse of this step.
    acosTable1.assign(kAcosSize1, 0.0f);
    for (int i = 0; i < kAcosSize1; ++i) {
        const double x = static_cast<double>(i) * 0.000025;
        acosTable1[static_cast<std::size_t>(i)] = x < 1.0 ? static_cast<float>(std::acos(x)) : 0.0f;
    }
    // The fine table near 1. Its entries run from just above 1 downwards; the first few
    // arguments are not below 1 and hold 0.
    acosTable2.assign(kAcosSize2, 0.0f);
    for (int i = 0; i < kAcosSize2; ++i) {
        // Entry i holds acos(0.9995 + (kAcosSize2 - i) * 2.5e-8), so each step down the table
        // lowers the argument by 2.5e-8. interpolateAcos indexes the table by the distance below 1
        // times kAcosScale2.
        const double x = static_cast<double>(kAcosSize2 - i) * 2.5e-8 + 0.9995;
        acosTable2[static_cast<std::size_t>(i)] = x < 1.0 ? static_cast<float>(std::acos(x)) : 0.0f;
    }
}

namespace {
// Linear interpolation between table[k] and table[k + 1] at a fractional index a; for example, a =
// 2.25 gives 0.75 * table[2] + 0.25 * table[3]. a must be non-negative and k + 1 a valid entry.
float blend(const std::vector<float>& table, double a) {
    const int k = static_cast<int>(a);
    const float f = static_cast<float>(a - static_cast<double>(k));
    const std::size_t i = static_cast<std::size_t>(k);
    return (1.0f - f) * table[i] + f * table[i + 1];
}
}  // namespace

// The coarse table covers |x| < 0.9995 and the fine table covers the rest up to 1. Negative
// arguments use acos(-x) = pi - acos(x): for example, x = -0.5 gives kShootPi minus the table
// value at 0.5. Arguments beyond [-1, 1] give 0.
float ShootingState::interpolateAcos(double x) {
    // Rebuilds the tables when end() has emptied them, so a call after end still works.
    // point_lanes calls this once before its threads start, so that the threads only read the
    // tables.
    if (acosTable1.size() != kAcosSize1 || acosTable2.size() != kAcosSize2) initializeAcosTable();
    // Every branch keeps its index within the tables: a < 39980 in table 1, a <= 20000 in
    // table 2. NaN matches no branch.
    if (x >= 0.0 && x < 0.9995) return blend(acosTable1, x * kAcosScale1);
    if (x >= 0.9995 && x <= 1.0) return blend(acosTable2, (1.0 - x) * kAcosScale2);
    if (x > -0.9995 && x < 0.0) return kShootPi - blend(acosTable1, -x * kAcosScale1);
    if (x >= -1.0 && x <= -0.9995) return kShootPi - blend(acosTable2, (x + 1.0) * kAcosScale2);
    return 0.0f;
}

// Swapping with empty vectors frees their storage, which clear() would keep. Resetting the pool
// stops its threads; workLanes builds a new pool when it next needs one.
void ShootingState::end() {
    std::vector<float>().swap(acosTable1);
    std::vector<float>().swap(acosTable2);
    scratch.release();
    std::vector<float>().swap(pointCost);
    pool.reset();
}

// ---------------------------------------------------------------------------------------------
// Helpers

namespace {

// Adds to r, g and b only: the fourth component of `received` is the inside flag.
inline void addRgb(KivColor& d, const KivColor& e) {
    d.r = d.r + e.r;
    d.g = d.g + e.g;
    d.b = d.b + e.b;
}

// The factors of the update pass for one point.
using PointFactors = SplitUpdate::Factors;

// With an HDRI light, R and k become 1 and inv holds 1/R per channel. For example, a point with R
// = (0.5, 0.5, 0.5) then receives twice what it caught and keeps its catch unchanged as unshot
// energy. With any other light, the point receives its catch and its unshot energy is catch * R /
// pi.
inline PointFactors pointFactors(const KivColor& rho, float bleeding, bool hdri) {
    PointFactors p;
    p.R = bleedReflectance(rho, bleeding);
    if (hdri) {
        // One channel at or below kKivEnergyEpsilon zeroes all three inverses, so such a point
        // receives nothing from an HDRI light.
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

// The update of a direct point wholly inside its polygon, with its factors p: what it caught
// becomes received and unshot energy.
inline void updateInsidePoint(KivVertex& r, const PointFactors& p) {
    addRgb(r.received, r.current * p.inv);
    // Points close to a point or spot light (shotFlags 6) re-emit what they received like
    // every other point. A light has no emitter normal, and a close-range factor built from
    // one (or from the plane normal of the last surface that shot, which is zero before any
    // surface shot) loses or invents energy depending on the scene's units; the light's own
    // shot is exact at every distance, so its energy is used as is.
    addRgb(r.unshot, r.current * p.R * p.k);
    // Clearing current makes the next shot's catch start from zero.
    r.current = KivColor::make(0.0f, 0.0f, 0.0f);
}

// The update of direct point (i, j) of the w x h grid whose first point is v: a point inside
// its polygon turns what it caught into received and unshot energy; a point outside it only
// receives, and only when the neighbour rule lets it.
// litFlag(k) answers whether grid point k was lit.
// The grid of surface fi (record f) that the direct update pass works on: none for the
// surface that shot, or for the survey surfaces after a survey shot.
inline bool directPassGrid(const ShootingState& st, int fi, const KivParentSurface& f,
                           std::size_t pointCount, Grid& g) {
    if (st.shootType == kShootSurface && fi == st.shooterIndex) return false;
    if (st.shootType == kShootSurvey && (f.getFlags() & kSurfaceSurvey) != 0) return false;
    return directGrid(f, pointCount, g);
}

// litFlag is a parameter so that a caller can answer a neighbour's lit state from a store of its
// own, as updateRestPoint does by global index, instead of from the vertex's shotFlags.
template <class LitFlag>
inline void updateDirectPoint(KivVertex* v, int i, int j, int w, int h, float bleeding,
                              bool hdri, LitFlag&& litFlag) {
    KivVertex& r = v[i + j * w];
    const PointFactors p = pointFactors(r.reflectance, bleeding, hdri);
    if (r.inside() == 1.0f) {
        updateInsidePoint(r, p);
        return;
    }
    // A neighbour counts as lit only when it is inside its polygon as well as flagged lit.
    auto litAt = [v, &litFlag](int k) { return v[k].inside() == 1.0f && litFlag(k); };
    auto insideAt = [v](int k) { return v[k].inside() == 1.0f; };
    // An outside point receives but never gains unshot energy, so it passes nothing on in later
    // shots.
    if (neighbourReceives(i, j, w, h, litAt, insideAt)) addRgb(r.received, r.current * p.inv);
    r.current = KivColor::make(0.0f, 0.0f, 0.0f);
}

// Outside points of a grid take the received energy of the inside points near them, row by
// row (used after a sky light, whose energy should reach the whole texture).
template <class Vertex>
void skyFill(Vertex* v, int w, int h) {
    // Only r, g and b are copied, so each point keeps its own inside flag in the fourth component.
    auto copyRgb = [](KivColor& dst, const KivColor& src) {
        dst.r = src.r;
        dst.g = src.g;
        dst.b = src.b;
    };
    // For example, a row laid out as outside, inside, outside, outside, inside, outside gives
    // positions 0, 2 and 3 the received energy of position 1, and position 5 that of position 4. A
    // grid with no inside point at all is left unchanged.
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
            // Rows above the first row with an inside point are filled once, from that row, when
            // it is found.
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
    // Resets the choice of shooter and the ray counter, and rebuilds the arc-cosine tables.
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
        // An index with no light leaves every shooter field as it was.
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

// An index outside the direct array returns zero and touches nothing. The point is marked
// kShotReachedDark before anything else, so it keeps that mark when the light has no unshot energy
// or no record. A zero unshot returns before current is cleared, leaving current as it was.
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
    // An HDRI light keeps the brightest catch so far: current is replaced only when E is greater
    // in all three channels. For example, current (1, 2, 3) against E (2, 3, 3) is kept, since b
    // is not greater. pointLight then records the light that won.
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

// Returns 0 only when the light throws, which stops radiosity's loop over surfaces. A missing
// surface or one without a direct grid returns 1, so the loop goes on.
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
    // When radiosityOnThreads answers true for a light shot, the one-thread loop below is skipped.
    if (st.shootType == kShootLight && radiosityOnThreads()) return;
    const int n = s_.surfaces.instanceCount();
    for (int i = 0; i < n; ++i) {
        const int flags = s_.surfaces.records[i].getFlags();
        if ((flags & kSurfaceNotCounted) != 0) continue;
        // HDRI lights reach only survey surfaces.
        if (st.shooterType == kKivHDRILight && (flags & kSurfaceSurvey) == 0) continue;
        st.receiverSurface = i;
        if (radiosityToSurface(i) == 0) break;
    }
}

void Shooter::directLightWithIndex(int index) {
    ShootingState& st = s_.shooting;
    st.shooterIndex = index;
    // The shadow cache is emptied so that the new shooter's queries assume no surface left by the
    // last shooter.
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
    // Inside points of the indirect array add their catch to indirect and received energy, and
    // catch * R / pi to unshot energy. Outside points add only to indirect and received energy,
    // and only when the neighbour rule allows. Direct points go through updateDirectPoint.
    ShootingState& st = s_.shooting;
    const float bleeding = s_.solverParameters.colorBleeding;
    const bool hdri = st.shooterType == kKivHDRILight;
    const int n = s_.surfaces.instanceCount();
    for (int fi = 0; fi < n; ++fi) {
        KivParentSurface& f = s_.surfaces.records[fi];
        Grid g;
        if (indirectPass) {
            if (fi == st.shooterIndex) continue;
            if (!indirectGrid(f, static_cast<std::size_t>(pointCount), g)) continue;
        } else if (!directPassGrid(st, fi, f, static_cast<std::size_t>(pointCount), g)) {
            continue;
        }
        st.receiverFirst = g.first;
        st.receiverWidth = g.width;
        st.receiverHeight = g.height;
        // These fields end up holding the last surface worked; finishSplitUpdate restores the same
        // values, so that the split pass leaves the same state.
        st.receiverNormal = f.getPlaneNormal();
        st.receiverDiffuse = f.getDiffuse();
        Vertex* v = points + g.first;
        for (int j = 0; j < g.height; ++j) {
            for (int i = 0; i < g.width; ++i) {
                if constexpr (std::is_same_v<Vertex, KivIndirectVertex>) {
                    auto litAt = [v](int k) {
                        return v[k].inside() == 1.0f && (v[k].shotFlags & kShotLit) != 0;
                    };
                    auto insideAt = [v](int k) { return v[k].inside() == 1.0f; };
                    Vertex& r = v[i + j * g.width];
                    const KivColor R = bleedReflectance(r.reflectance, bleeding);
                    if (r.inside() == 1.0f) {
                        addRgb(r.indirect, r.current);
                        addRgb(r.received, r.current);
                        addRgb(r.unshot, r.current * R * kShootInvPi);
                    } else if (neighbourReceives(i, j, g.width, g.height, litAt, insideAt)) {
                        addRgb(r.indirect, r.current);
                        addRgb(r.received, r.current);
                    }
                    r.current = KivColor::make(0.0f, 0.0f, 0.0f);
                } else {
                    updateDirectPoint(v, i, j, g.width, g.height, bleeding, hdri,
                                      [v](int k) { return (v[k].shotFlags & kShotLit) != 0; });
                }
            }
        }
        // The sky fill runs after the whole grid is updated, because it copies inside points'
        // received energy to the outside points.
        if (!indirectPass && st.shooterType == kKivSkyLight) skyFill(v, g.width, g.height);
    }
}

}  // namespace kiv

namespace kiv {

void Shooter::updateReceiveUnshot() {
    auto& v = s_.vertices.direct;
    updatePass(v.data(), static_cast<int>(v.size()), false);
}

// Answers false, with split left empty, for sky lights, whose fill needs whole updated grids. It
// also answers false when a point is shot twice or lies in two grids. Otherwise each point shot
// once and inside its polygon is marked fused with its factors ready for updateShotPoint. Every
// other grid point goes into rest, in grid order, for updateRest.
bool Shooter::splitUpdatePass(const std::vector<std::int32_t>& shot, SplitUpdate& split) {
    ShootingState& st = s_.shooting;
    auto& points = s_.vertices.direct;
    const std::size_t pointCount = points.size();
    split = SplitUpdate();
    if (st.shooterType == kKivSkyLight) return false;
    split.bleeding = s_.solverParameters.colorBleeding;
    split.hdri = st.shooterType == kKivHDRILight;
    // How often the pass works on each point and the shot shoots it: a point's update may
    // follow its shot only when both happen once, since the pass reads what the point caught
    // last.
    std::vector<unsigned char> passes(pointCount, 0), shots(pointCount, 0);
    for (const std::int32_t p : shot) {
        if (p < 0 || static_cast<std::size_t>(p) >= pointCount) continue;
        if (++shots[static_cast<std::size_t>(p)] > 1) return false;
    }
    const int n = s_.surfaces.instanceCount();
    std::vector<Grid> grids;
    for (int fi = 0; fi < n; ++fi) {
        const KivParentSurface& f = s_.surfaces.records[fi];
        Grid g;
        if (!directPassGrid(st, fi, f, pointCount, g)) continue;
        for (int k = 0; k < g.count; ++k)
            if (++passes[static_cast<std::size_t>(g.first + k)] > 1) return false;
        grids.push_back(g);
        split.anySurface = true;
        // Only the last grid's fields survive, which are the ones updatePass would leave.
        split.lastFirst = g.first;
        split.lastWidth = g.width;
        split.lastHeight = g.height;
        split.lastNormal = f.getPlaneNormal();
        split.lastDiffuse = f.getDiffuse();
    }
    split.fused.assign(pointCount, 0);
    split.factors.resize(pointCount);
    for (const Grid& g : grids) {
        for (int j = 0; j < g.height; ++j) {
            for (int i = 0; i < g.width; ++i) {
                const std::size_t p = static_cast<std::size_t>(g.first + i + j * g.width);
                // An outside point must wait in rest because its update reads its neighbours'
                // inside and lit state. A point never shot also waits, even when inside its
                // polygon.
                if (shots[p] == 1 && points[p].inside() == 1.0f) {
                    split.fused[p] = 1;
                    split.factors[p] =
                        pointFactors(points[p].reflectance, split.bleeding, split.hdri);
                } else {
                    split.rest.push_back({g.first, g.width, g.height, i, j});
                }
            }
        }
    }
    return true;
}

// point must be one the split marked fused, since only those have factors set.
void Shooter::updateShotPoint(const SplitUpdate& split, int point) {
    const std::size_t p = static_cast<std::size_t>(point);
    updateInsidePoint(s_.vertices.direct[p], split.factors[p]);
}

void Shooter::updateRest(const SplitUpdate& split) {
    for (std::size_t k = 0; k < split.rest.size(); ++k) updateRestPoint(split, k);
    finishSplitUpdate(split);
}

// When litFlag is given, it is asked by global point index (r.first + k).
void Shooter::updateRestPoint(const SplitUpdate& split, std::size_t index,
                              const std::function<bool(int)>* litFlag) {
    const SplitUpdate::Rest& r = split.rest[index];
    KivVertex* v = s_.vertices.direct.data() + r.first;
    if (litFlag != nullptr)
        updateDirectPoint(v, r.i, r.j, r.width, r.height, split.bleeding, split.hdri,
                          [&](int k) { return (*litFlag)(r.first + k); });
    else
        updateDirectPoint(v, r.i, r.j, r.width, r.height, split.bleeding, split.hdri,
                          [v](int k) { return (v[k].shotFlags & kShotLit) != 0; });
}

// Leaves the receiver fields as updatePass leaves them after its last grid; when no grid was
// worked, it changes nothing.
void Shooter::finishSplitUpdate(const SplitUpdate& split) {
    if (!split.anySurface) return;
    ShootingState& st = s_.shooting;
    st.receiverFirst = split.lastFirst;
    st.receiverWidth = split.lastWidth;
    st.receiverHeight = split.lastHeight;
    st.receiverNormal = split.lastNormal;
    st.receiverDiffuse = split.lastDiffuse;
}

void Shooter::indirectUpdatePass() {
    auto& v = s_.vertices.indirect;
    updatePass(v.data(), static_cast<int>(v.size()), true);
}

void Shooter::surfaceShot() { shootFromSurface<false>(); }
void Shooter::indirectSurfaceShot() { shootFromSurface<true>(); }

// A light shooter is marked as already shot, so chooseNextLight passes over it from then on. A
// surface shooter has the unshot energy of its indirect or direct grid zeroed, depending on the
// shoot type.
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
    // With requestedType 0, the first available HDRI light is taken, then sky, then directional,
    // each by lowest index. Otherwise the light with the strongest unshot channel is taken. Lights
    // already shot are never chosen.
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
            // The `chosen < 0` test stops the scan at the first light of the type.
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
                // The comparison is strict and best starts at 0, so a light whose unshot channels
                // are all zero is never chosen, and ties keep the lower index. For example, maxima
                // of 0.8 at index 2 and 0.8 at index 5 choose 2.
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
        // Only an open request clears the shooter type; a failed request for one type leaves it as
        // it was.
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
        // A survey shot considers only survey surfaces; any other shot considers every surface not
        // flagged kSurfaceNoShoot.
        if (survey ? (flags & kSurfaceSurvey) == 0 : (flags & kSurfaceNoShoot) != 0) continue;
        Grid g;
        float sum = 0.0f;
        if (indirect) {
            if (!indirectGrid(f, s_.vertices.indirect.size(), g)) continue;
            for (int k = 0; k < g.count; ++k) {
                const KivColor& u =
                    s_.vertices.indirect[static_cast<std::size_t>(g.first + k)].unshot;
                // Each point adds the mean of its three unshot channels.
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
        // The strict test from 0 means a surface with no unshot energy is never chosen, and ties
        // keep the lower index. On success shooterType is left as it was.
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
    // Appends to the file one value or triple per line, in a fixed order. Answers false when the
    // path is null or the file cannot be opened.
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
