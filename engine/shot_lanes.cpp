// The lanes of a surface shot: how the pairs of a shot are shared between threads, the
// visibility of each pair with its shadow cache (and the replay that recovers the cache a
// lane did not see), the update after each shooting point, and the write-back to the sample
// points. The per-pair arithmetic is the pair kernel's (pair_kernel.h).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/intersection.h"
#include "engine/pair_kernel.h"
#include "engine/peer_group.h"
#include "engine/scene.h"
#include "engine/shooting.h"
#include "engine/shooting_internal.h"
#include "engine/tone.h"

namespace kiv {

using namespace shooting_detail;

void ShotScratch::release() {
    std::vector<Geometry>().swap(geometry);
    for (ShotArray* a : arrays()) ShotArray().swap(*a);
    decltype(flags)().swap(flags);
    std::vector<std::int32_t>().swap(outsidePoints);
}

std::size_t ShotScratch::bytes() const {
    std::size_t n = geometry.capacity() * sizeof(Geometry) + flags.capacity() +
                    outsidePoints.capacity() * sizeof(std::int32_t);
    for (ShotArray* a : const_cast<ShotScratch*>(this)->arrays())
        n += a->capacity() * sizeof(float);
    return n;
}

namespace {

// Runs with at most this many candidate occluders test them for whole blocks of pairs at once.
constexpr int kGuardedCandidates = 64;

// The work of a shot's pairs in units of a pair of a free run, for sharing shots between
// threads: a pair of a guarded run also tests each candidate occluder (for eight pairs at
// once), and a pair judged one by one walks its ray through the grid or tests the cached
// blocker. The weights are the instruction counts of each kind on the Cornell example and
// the window room, roughly.
constexpr double kGuardedCandidateWork = 0.5;
// Lanes of a surface shot per thread (see shootFromSurface).
constexpr int kLanesPerThread = 2;
constexpr double kJudgedPairWork = 160.0;

// The shooting point of a surface shot as the kernel sees it, and its energy as a colour.
struct ShootingPoint {
    PairShooter k;
    KivColor U;
};

// The unoccluded part of one pair: kPairSkip: the point is left alone; kPairDark: it gets
// no energy; kPairLit: energy F x U arrives unless something is in the way.
enum PairKind { kPairSkip, kPairDark, kPairLit };

struct Pair {
    float u[3];  // unit direction from the shooting point to the receiving point
    float dist;
    float F;
};

// The kind of the pair at v[i] of a run of pair values.
inline PairKind pairKind(const PairValues& v, int i, Pair& p) {
    if (!(v.f0[i] >= kKivEnergyEpsilon)) return kPairSkip;
    p.u[0] = v.ux[i];
    p.u[1] = v.uy[i];
    p.u[2] = v.uz[i];
    p.dist = v.dist[i];
    p.F = v.F[i];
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
    // The points of these rows outside their polygon, at outsidePoints[o0 .. o1).
    int o0 = 0, o1 = 0;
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


// The update of one shooting point's pairs for the points of one piece of an updated item
// (surfaces shoot with shooter type 9 unless an environment pass says otherwise: received
// gains what arrived, unshot the reflected part over pi). With `fused`, the points inside
// their polygon were updated with their pairs and only the outside points are left.
template <bool kIndirect>
void updatePiece(ShotScratch& sc, const ShotItem& it, const Piece& pc, bool hdri, bool fused) {
    const Grid& g = it.grid;
    const ShotScratch::Geometry* gv = sc.geometry.data() + g.first;
    const unsigned char* fv = sc.flags.data() + g.first;
    auto litAt = [gv, fv](int k) { return gv[k].inside == 1.0f && (fv[k] & kShotLit) != 0; };
    auto insideAt = [gv](int k) { return gv[k].inside == 1.0f; };
    auto one = [&](int local) {
        const int i = local % g.width, j = local / g.width;
        const std::size_t k = static_cast<std::size_t>(g.first + local);
        float& cr = sc.cr[k];
        float& cg = sc.cg[k];
        float& cb = sc.cb[k];
        const float Rr = sc.reflR[k], Rg = sc.reflG[k], Rb = sc.reflB[k];
        if constexpr (kIndirect) {
            // Inside points receive and pass on their reflected share; outside points receive
            // only, by the neighbour rule.
            const bool inside = gv[local].inside == 1.0f;
            if (inside || neighbourReceives(i, j, g.width, g.height, litAt, insideAt)) {
                sc.ir[k] = sc.ir[k] + cr;
                sc.ig[k] = sc.ig[k] + cg;
                sc.ib[k] = sc.ib[k] + cb;
                sc.rr[k] = sc.rr[k] + cr;
                sc.rg[k] = sc.rg[k] + cg;
                sc.rb[k] = sc.rb[k] + cb;
            }
            if (inside) {
                sc.ur[k] = sc.ur[k] + cr * Rr * kShootInvPi;
                sc.ug[k] = sc.ug[k] + cg * Rg * kShootInvPi;
                sc.ub[k] = sc.ub[k] + cb * Rb * kShootInvPi;
            }
        } else {
            // The reflectance was packed with the colour bleeding applied.
            KivColor R = KivColor::make(Rr, Rg, Rb), inv = KivColor::make(1.0f, 1.0f, 1.0f);
            float kf = kShootInvPi;
            if (hdri) {
                const bool positive = R.r > kKivEnergyEpsilon && R.g > kKivEnergyEpsilon &&
                                      R.b > kKivEnergyEpsilon;
                inv = positive ? KivColor::make(1.0f / R.r, 1.0f / R.g, 1.0f / R.b)
                               : KivColor::make(0.0f, 0.0f, 0.0f);
                R = KivColor::make(1.0f, 1.0f, 1.0f);
                kf = 1.0f;
            }
            if (gv[local].inside == 1.0f) {
                sc.rr[k] = sc.rr[k] + cr * inv.r;
                sc.rg[k] = sc.rg[k] + cg * inv.g;
                sc.rb[k] = sc.rb[k] + cb * inv.b;
                sc.ur[k] = sc.ur[k] + cr * R.r * kf;
                sc.ug[k] = sc.ug[k] + cg * R.g * kf;
                sc.ub[k] = sc.ub[k] + cb * R.b * kf;
            } else if (neighbourReceives(i, j, g.width, g.height, litAt, insideAt)) {
                sc.rr[k] = sc.rr[k] + cr * inv.r;
                sc.rg[k] = sc.rg[k] + cg * inv.g;
                sc.rb[k] = sc.rb[k] + cb * inv.b;
            }
        }
        cr = 0.0f;
        cg = 0.0f;
        cb = 0.0f;
    };
    if (fused) {
        for (int o = pc.o0; o < pc.o1; ++o) one(sc.outsidePoints[static_cast<std::size_t>(o)] - g.first);
    } else {
        for (int local = pc.r0 * g.width; local < pc.r1 * g.width; ++local) one(local);
    }
}

// The lanes of every process of a group that solves together: rank r runs lanes
// first[r] .. first[r + 1] - 1 (of the shot's laneCount).
struct GroupLanes {
    std::vector<int> first;
};

// The points of one lane's rows that its update wrote, in the order of its pieces.
template <class Fn>
void forUpdatedPoints(const std::vector<ShotItem>& items, const std::vector<Piece>& share, Fn fn) {
    for (const Piece& pc : share) {
        const ShotItem& it = items[static_cast<std::size_t>(pc.item)];
        if (!it.updated) continue;
        for (int k = it.grid.first + pc.r0 * it.grid.width; k < it.grid.first + pc.r1 * it.grid.width; ++k)
            fn(static_cast<std::size_t>(k));
    }
}

// After a shot shared by a group: every process sends what its lanes wrote into the updated
// points (current, received, unshot and, for indirect shots, indirect energy, and the shot
// flags) with its lanes' query and replay counts, and takes those of the others, so that every
// process holds the whole shot. counts[0] and counts[1] come in as this process's query and
// replay counts and leave as the group's.
template <bool kIndirect>
void tradeLanes(const KivPeerGroup& peers, const GroupLanes& group, int laneCount,
                const std::vector<ShotItem>& items, const std::vector<std::vector<Piece>>& shares,
                ShotScratch& sc, std::uint64_t counts[2]) {
    std::vector<float*> energy = {sc.cr.data(), sc.cg.data(), sc.cb.data(), sc.rr.data(),
                                  sc.rg.data(), sc.rb.data(), sc.ur.data(), sc.ug.data(),
                                  sc.ub.data()};
    if constexpr (kIndirect) {
        energy.push_back(sc.ir.data());
        energy.push_back(sc.ig.data());
        energy.push_back(sc.ib.data());
    }
    const std::size_t perPoint = energy.size() * sizeof(float) + 1;
    constexpr std::size_t kHeader = 2 * sizeof(std::uint64_t);
    auto pointsOf = [&](int rank) {
        std::size_t n = 0;
        for (int lane = group.first[static_cast<std::size_t>(rank)];
             lane < std::min(group.first[static_cast<std::size_t>(rank) + 1], laneCount); ++lane)
            forUpdatedPoints(items, shares[static_cast<std::size_t>(lane)], [&n](std::size_t) { ++n; });
        return n;
    };
    std::vector<int> bytes(static_cast<std::size_t>(peers.size));
    std::size_t total = 0;
    for (int r = 0; r < peers.size; ++r) {
        const std::size_t b = kHeader + pointsOf(r) * perPoint;
        bytes[static_cast<std::size_t>(r)] = static_cast<int>(b);
        total += b;
    }
    // Packs (or unpacks) the points of a rank's lanes: the energies point by point, then the
    // flags.
    auto walk = [&](int rank, unsigned char* at, bool pack) {
        unsigned char* flagsAt = at;
        for (int lane = group.first[static_cast<std::size_t>(rank)];
             lane < std::min(group.first[static_cast<std::size_t>(rank) + 1], laneCount); ++lane)
            forUpdatedPoints(items, shares[static_cast<std::size_t>(lane)], [&](std::size_t) {
                flagsAt += energy.size() * sizeof(float);
            });
        for (int lane = group.first[static_cast<std::size_t>(rank)];
             lane < std::min(group.first[static_cast<std::size_t>(rank) + 1], laneCount); ++lane)
            forUpdatedPoints(items, shares[static_cast<std::size_t>(lane)], [&](std::size_t k) {
                for (float* e : energy) {
                    if (pack)
                        std::memcpy(at, &e[k], sizeof(float));
                    else
                        std::memcpy(&e[k], at, sizeof(float));
                    at += sizeof(float);
                }
                if (pack)
                    *flagsAt++ = sc.flags[k];
                else
                    sc.flags[k] = *flagsAt++;
            });
    };
    std::vector<unsigned char> mine(static_cast<std::size_t>(bytes[static_cast<std::size_t>(peers.rank)]));
    std::memcpy(mine.data(), counts, kHeader);
    walk(peers.rank, mine.data() + kHeader, true);
    std::vector<unsigned char> all(total);
    peers.allGather(peers.data, mine.data(), static_cast<int>(mine.size()), all.data(), bytes.data());
    counts[0] = counts[1] = 0;
    unsigned char* at = all.data();
    for (int r = 0; r < peers.size; ++r) {
        std::uint64_t theirs[2];
        std::memcpy(theirs, at, kHeader);
        counts[0] += theirs[0];
        counts[1] += theirs[1];
        if (r != peers.rank) walk(r, at + kHeader, false);
        at += bytes[static_cast<std::size_t>(r)];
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
//
// Runs of pairs that nothing can block (no candidate occluder between the shooting point and
// the receiving surface) go to the pair kernel whole, which also updates the points inside
// their polygon on the way; the others are judged pair by pair.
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
    const PairKernel& kernel = pairKernel();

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

    // Packed copies of the points of these surfaces, with room for the kernel's last block.
    ShotScratch& sc = st.scratch;
    sc.geometry.resize(pointCount);
    for (ShotArray* a : sc.arrays()) {
        // The indirect energies only for shots at the indirect sample points.
        if (!kIndirect && (a == &sc.ir || a == &sc.ig || a == &sc.ib)) continue;
        a->resize(pointCount + kPairPad, 0.0f);
    }
    sc.flags.resize(pointCount + kPairPad);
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
            sc.inside[i] = v.inside();
            widen(v.receivePoint.x, v.receivePoint.y, v.receivePoint.z);
            const KivColor R = bleedReflectance(v.reflectance, bleeding);
            sc.reflR[i] = R.r;
            sc.reflG[i] = R.g;
            sc.reflB[i] = R.b;
            sc.cr[i] = v.current.r;
            sc.cg[i] = v.current.g;
            sc.cb[i] = v.current.b;
            sc.rr[i] = v.received.r;
            sc.rg[i] = v.received.g;
            sc.rb[i] = v.received.b;
            sc.ur[i] = v.unshot.r;
            sc.ug[i] = v.unshot.g;
            sc.ub[i] = v.unshot.b;
            sc.flags[i] = v.shotFlags;
            if constexpr (kIndirect) {
                sc.ir[i] = v.indirect.r;
                sc.ig[i] = v.indirect.g;
                sc.ib[i] = v.indirect.b;
            }
        }
    }
    const int shooterCount = shooterValid ? sg.count : 0;
    for (int sk = 0; sk < shooterCount; ++sk) {
        const KivPoint& p = shooterPoint(sg.first + sk).shootPoint;
        widen(p.x, p.y, p.z);
    }
    const PairPoints pts{sc.qx.data(), sc.qy.data(), sc.qz.data(), sc.nx.data(),
                         sc.ny.data(), sc.nz.data(), sc.inside.data()};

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
    // Processes solving together share the lanes as threads do: each runs a run of them on
    // its own threads.
    const KivPeerGroup* peers = peerGroup();
    // With several threads, each takes lanes one after another, two lanes per thread: the
    // work of a lane is known only roughly beforehand (it hangs on what the shooter sees), and
    // a thread that finishes early takes the next lane instead of waiting.
    const int threads = solverThreadCount();
    const int localLanes = threads > 1 ? kLanesPerThread * threads : 1;
    GroupLanes group;
    int laneCount = localLanes;
    if (peers != nullptr) {
        const std::vector<int> perRank = gatherFromPeers(*peers, localLanes);
        laneCount = 0;
        for (const int n : perRank) {
            group.first.push_back(laneCount);
            laneCount += n;
        }
        group.first.push_back(laneCount);
    }
    const int laneOffset = peers != nullptr ? group.first[static_cast<std::size_t>(peers->rank)] : 0;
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
        // The lanes share the expected work, not the points: a pair judged one by one costs
        // far more than one of a free run, a guarded run costs more with more candidates, and
        // such pairs gather on a few surfaces (behind or beside an occluder). Each receiving
        // surface's row weighs its points times the work of a point of it per shooting point
        // in the last shot it received (the mean of the others before it has received one). The cut only moves work between threads: the result is the same for
        // every cut. Processes solving together must cut alike, so they share the points.
        std::vector<float>& cost = st.pointCost;
        if (cost.size() < static_cast<std::size_t>(surfaceCount))
            cost.resize(static_cast<std::size_t>(surfaceCount), 0.0f);
        double known = 0.0;
        int measured = 0;
        for (const ShotItem& it : items)
            if (it.receives && cost[static_cast<std::size_t>(it.index)] > 0.0f) {
                known += cost[static_cast<std::size_t>(it.index)];
                ++measured;
            }
        const double unknown = measured > 0 ? known / measured : 1.0;
        auto rowWeight = [&](const ShotItem& it) {
            if (!it.receives) return 0.0;
            const float c = cost[static_cast<std::size_t>(it.index)];
            const double perPoint = peers != nullptr ? 1.0 : c > 0.0f ? static_cast<double>(c) : unknown;
            return static_cast<double>(it.grid.width) * perPoint;
        };
        double total = 0.0;
        for (const ShotItem& it : items)
            if (it.grid.width > 0) total += rowWeight(it) * it.grid.height;
        auto wholeRowInside = [&](const ShotItem& it, int row) {
            for (int i = 0; i < it.grid.width; ++i)
                if (geometry[it.grid.first + row * it.grid.width + i].inside != 1.0f) return false;
            return true;
        };
        // Lanes next to each other run at once on different threads. A cut inside a cache
        // line would leave a line of every array that both write at every shooting point,
        // passed between their cores each time (on the closed room, two threads took 14 % more
        // processor time than one for the same instructions): a cut is made where a line
        // begins, unless none comes within a few rows past the goal.
        constexpr int kPointsPerLine = 16;
        constexpr int kSlackRows = 8;
        double done = 0.0;
        int lane = 0;
        int overdue = 0;  // rows past the goal without a cut
        for (int ii = 0; ii < static_cast<int>(items.size()); ++ii) {
            const ShotItem& it = items[static_cast<std::size_t>(ii)];
            const int rows = it.grid.width > 0 ? it.grid.height : 0;
            const double weight = rowWeight(it);
            int r0 = 0;
            for (int r = 0; r < rows; ++r) {
                done += weight;
                const bool last = r + 1 == rows;
                const double goal = total * (lane + 1) / laneCount;
                if (lane + 1 < laneCount && done >= goal) ++overdue;
                const bool aligned = (it.grid.first + (r + 1) * it.grid.width) % kPointsPerLine == 0;
                if (!last && lane + 1 < laneCount && done >= goal && (aligned || overdue > kSlackRows) &&
                    (!it.updated || (wholeRowInside(it, r) && wholeRowInside(it, r + 1)))) {
                    shares[static_cast<std::size_t>(lane)].push_back({ii, r0, r + 1});
                    r0 = r + 1;
                    ++lane;
                    overdue = 0;
                }
            }
            shares[static_cast<std::size_t>(lane)].push_back({ii, r0, rows});
            const double goal = total * (lane + 1) / laneCount;
            if (lane + 1 < laneCount && done >= goal &&
                (it.grid.first + it.grid.count) % kPointsPerLine == 0) {
                ++lane;
                overdue = 0;
            }
        }
    }
    // The points outside their polygon, in index order, and each piece's run of them.
    sc.outsidePoints.clear();
    for (const ShotItem& it : items)
        for (int k = it.grid.first; k < it.grid.first + it.grid.count; ++k)
            if (geometry[k].inside != 1.0f) sc.outsidePoints.push_back(k);
    for (std::vector<Piece>& share : shares)
        for (Piece& pc : share) {
            const ShotItem& it = items[static_cast<std::size_t>(pc.item)];
            const int from = it.grid.first + pc.r0 * it.grid.width;
            const int to = it.grid.first + pc.r1 * it.grid.width;
            pc.o0 = static_cast<int>(std::lower_bound(sc.outsidePoints.begin(), sc.outsidePoints.end(), from) -
                                     sc.outsidePoints.begin());
            pc.o1 = static_cast<int>(std::lower_bound(sc.outsidePoints.begin(), sc.outsidePoints.end(), to) -
                                     sc.outsidePoints.begin());
        }

    const bool hdri = st.shooterType == kKivHDRILight;
    // The points inside their polygon are updated with their pairs, except after an
    // environment light (whose update divides by the reflectance).
    const bool fuse = kIndirect || !hdri;
    unsigned char* const flags = sc.flags.data();
    const KivColor nsColor = KivColor::make(st.shooterNormal.x, st.shooterNormal.y, st.shooterNormal.z);
    PairEnergies energies{sc.cr.data(), sc.cg.data(), sc.cb.data(), flags,
                          sc.rr.data(), sc.rg.data(), sc.rb.data(),
                          sc.ur.data(), sc.ug.data(), sc.ub.data(),
                          kIndirect ? sc.ir.data() : nullptr,
                          kIndirect ? sc.ig.data() : nullptr,
                          kIndirect ? sc.ib.data() : nullptr,
                          sc.reflR.data(), sc.reflG.data(), sc.reflB.data()};
    PairEnergies unfused = energies;
    unfused.rr = nullptr;

    // Per lane: the query state and the counts. Each lane on cache lines of its own: the
    // counters and the shadow cache change with every pair, and lanes sharing a line would
    // stall one another on every write.
    struct alignas(64) Lane {
        QueryLane q;
        std::vector<double> sides;
        std::vector<std::int32_t> cand;
        std::vector<std::int32_t> replayCand;
        std::vector<std::uint8_t> only;  // 1 for the surfaces in cand
        std::unique_ptr<PairValues> values = std::make_unique<PairValues>();
        std::unique_ptr<PairValues> single = std::make_unique<PairValues>();
        std::vector<PairOccluder> occ;
        std::uint64_t queries = 0;
        std::uint64_t replays = 0;
        std::vector<double> work;  // the work of each item's pairs (see kJudgedPairWork)
    };
    std::vector<Lane> lanes(static_cast<std::size_t>(laneCount));

    // With the exact form factor, each shooting point's sample cell: its grid square, as far
    // as the point's weights reach within the grid (the surface's outer rectangle).
    const bool exact = s_.formFactorMode == 1;
    KivVector cellU{}, cellV{};
    if (exact) {
        const KivPoint* o = S.getOuterSquarePos();
        const float wi = fromIndirect ? S.wIntervalIndirect : S.wInterval;
        const float hi = fromIndirect ? S.hIntervalIndirect : S.hInterval;
        cellU = normalise(vectorBetween(o[0], o[1])) * wi;
        cellV = normalise(vectorBetween(o[0], o[3])) * hi;
    }
    auto setCell = [&](const KivVertex& sv, PairShooter& k) {
        float l = sv.weightLeft, r = sv.weightRight, d = sv.weightDown, u = sv.weightUp;
        const float cellArea = (l + r) * (d + u) * length(cellU) * length(cellV);
        float scale = cellArea > 0.0f ? sv.area / cellArea : 0.0f;
        if (!(scale > 0.0f) || !std::isfinite(scale)) {
            // No cell from the grid (a grid of one row or column): a square of the point's
            // area around it.
            const float side = std::sqrt(sv.area);
            const float lu = length(cellU), lv = length(cellV);
            if (!(lu > 0.0f && lv > 0.0f && side > 0.0f)) return;
            l = r = 0.5f * side / lu;
            d = u = 0.5f * side / lv;
            scale = 1.0f;
        }
        const float cu[4] = {-l, r, r, -l}, cv[4] = {-d, -d, u, u};
        for (int c = 0; c < 4; ++c) {
            const KivPoint X = sv.shootPoint + cellU * cu[c] + cellV * cv[c];
            k.cell[c][0] = X.x;
            k.cell[c][1] = X.y;
            k.cell[c][2] = X.z;
        }
        k.cellScale = scale;
        k.cellCorners = 4;
    };
    auto shootingPointAt = [&](int sk, ShootingPoint& s) {
        const KivVertex& sv = shooterPoint(sg.first + sk);
        if (sv.inside() == 0.0f || !hasEnergy(sv.unshot)) return false;
        s.k.P[0] = sv.shootPoint.x;
        s.k.P[1] = sv.shootPoint.y;
        s.k.P[2] = sv.shootPoint.z;
        s.k.A = sv.area;
        s.k.ns[0] = nsColor.r;
        s.k.ns[1] = nsColor.g;
        s.k.ns[2] = nsColor.b;
        s.k.U[0] = sv.unshot.r;
        s.k.U[1] = sv.unshot.g;
        s.k.U[2] = sv.unshot.b;
        s.U = sv.unshot;
        s.k.cellCorners = 0;
        if (exact) setCell(sv, s.k);
        return true;
    };
    // One pair alone, computed by the kernel exactly as within a run.
    auto pairAt = [&](Lane& lane, const ShootingPoint& s, int k, Pair& p) {
        kernel.values(pts, s.k, k, 1, *lane.single);
        return pairKind(*lane.single, 0, p);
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
            if (occluders.enabled()) occluders.candidates(s.k.P, sides, it, lane.replayCand);
            for (int j = from; j >= it.grid.first; --j) {
                const ShotScratch::Geometry& g = geometry[j];
                Pair pr{};
                if (pairAt(lane, s, j, pr) != kPairLit || !(g.inside > 0.0f)) continue;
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
                Pair pr{};
                if (pairAt(lane, s, j, pr) != kPairLit || !(g.inside > 0.0f)) continue;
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
        lane.work.assign(items.size(), 0.0);
        PairValues& batch = *lane.values;
        const std::vector<Piece>& share = shares[static_cast<std::size_t>(laneIndex)];
        // The first lane starts with the first pair of every shooting point.
        const bool firstLane = laneIndex == 0;
        for (int sk = 0; sk < shooterCount; ++sk) {
            ShootingPoint s;
            if (!shootingPointAt(sk, s)) continue;
            const KivPoint P = KivPoint::make(s.k.P[0], s.k.P[1], s.k.P[2]);
            const int shooterCell = walks ? IntersectionState::cellOf(voxels, P) : -1;
            if (occluders.enabled()) occluders.sides(s.k.P, lane.sides);
            // Known: the shadow cache is that of the sequence of pairs so far.
            bool known = firstLane;
            lane.q.shadowSurfaceIndex = -1;
            for (const Piece& pc : share) {
                const ShotItem& it = items[static_cast<std::size_t>(pc.item)];
                if (!it.receives) continue;
                double& pieceWork = lane.work[static_cast<std::size_t>(pc.item)];
                const bool fusedHere = fuse && it.updated;
                const float close = it.closeLength;
                const int from = it.grid.first + pc.r0 * it.grid.width;
                const int to = it.grid.first + pc.r1 * it.grid.width;
                const std::int32_t* cand = nullptr;
                int candCount = -1;  // -1: every surface may be in the way
                const std::uint8_t* only = nullptr;
                if (occluders.enabled()) {
                    for (const std::int32_t g : lane.cand) lane.only[static_cast<std::size_t>(g)] = 0;
                    occluders.candidates(s.k.P, lane.sides, it, lane.cand);
                    cand = lane.cand.data();
                    candCount = static_cast<int>(lane.cand.size());
                    for (const std::int32_t g : lane.cand) lane.only[static_cast<std::size_t>(g)] = 1;
                    only = lane.only.data();
                }
                if (!walks || candCount == 0) {
                    // Nothing can be in the way: every query answers free, and each one
                    // empties the shadow cache.
                    const std::uint64_t q = kernel.freeRun(pts, s.k, fusedHere ? energies : unfused,
                                                           close, from, to);
                    lane.queries += q;
                    pieceWork += to - from;
                    if (walks && q > 0) {
                        lane.q.shadowSurfaceIndex = -1;
                        known = true;
                    }
                    continue;
                }
                // Pairs judged one by one.
                // Bit i of `clear` set: the ray of pair a + i is known to meet no candidate.
                // With `whileCached`, the run stops before the first query that the cached
                // blocker does not answer and returns its pair; otherwise it returns b.
                const VisibilitySurfaces& surfaces = visibility.surfaces();
                auto judgePairs = [&](int a, int b, std::uint64_t clear, bool whileCached) -> int {
                    // The arrays the pairs write, held in locals of the run: a flag byte written
                    // through a pointer could be any object, and would make every array be
                    // looked up anew.
                    float* const cR = sc.cr.data();
                    float* const cG = sc.cg.data();
                    float* const cB = sc.cb.data();
                    unsigned char* const flagsOut = flags;
                    PairValues& vals = batch;
                    const ShotScratch::Geometry* const geo = geometry;
                    const float U0 = s.k.U[0], U1 = s.k.U[1], U2 = s.k.U[2];
                    // Bit i of cacheBits: the ray of pair cacheFrom + i hits surface cacheFor.
                    std::uint32_t cacheBits = 0;
                    int cacheFrom = 0, cacheCount = 0;
                    std::int32_t cacheFor = -1;
                    std::int32_t usableFor = -1;
                    bool usable = false;
                    for (int k = a; k < b; ++k) {
                        const int bi = (k - a) % kPairBlock;
                        if (bi == 0) kernel.values(pts, s.k, k, std::min(kPairBlock, b - k), vals);
                        const ShotScratch::Geometry& g = geo[k];
                        flagsOut[k] = kShotReachedDark;
                        Pair pr{};
                        const PairKind kind = pairKind(vals, bi, pr);
                        if (kind == kPairDark) {
                            cR[k] = cG[k] = cB[k] = 0.0f;
                        } else if (kind == kPairLit) {
                            const float F = pr.F;
                            float er = F * U0, eg = F * U1, eb = F * U2;
                            if (g.inside > 0.0f) {
                                // The query tests the cached blocker first and ends there when
                                // it is hit; that test is made here for many rays at once.
                                std::int32_t cached = lane.q.shadowSurfaceIndex;
                                // Whether the query would test the cached blocker, worked out
                                // again only when the cache changes.
                                if (cached != usableFor) {
                                    usableFor = cached;
                                    usable = cached >= 0 && cached != it.index && cached != excluded &&
                                             (only == nullptr ||
                                              only[static_cast<std::size_t>(cached)] != 0) &&
                                             !mask.skips(surfaces.flags(cached));
                                }
                                if (known && usable) {
                                    if (cached != cacheFor || k >= cacheFrom + cacheCount) {
                                        cacheFor = cached;
                                        cacheFrom = k;
                                        cacheCount = std::min({32, b - k, kPairBlock - bi});
                                        const VisibilitySurfaces::PairRays rays{
                                            pts.qx + k,     pts.qy + k,     pts.qz + k,
                                            vals.ux + bi,   vals.uy + bi,   vals.uz + bi,
                                            vals.dist + bi};
                                        cacheBits = surfaces.hitsOfPairRays(cached, rays, cacheCount);
                                    }
                                    if (((cacheBits >> (k - cacheFrom)) & 1u) != 0) {
                                        ++lane.queries;
                                        cR[k] = cG[k] = cB[k] = 0.0f;
                                        continue;
                                    }
                                    // Not hit: the query goes on as without a cache.
                                    if (whileCached) return k;
                                    lane.q.shadowSurfaceIndex = -1;
                                    cached = -1;
                                } else if (whileCached) {
                                    return k;
                                }
                                ++lane.queries;
                                float seen = kRayFree;
                                const KivColor* transparency = nullptr;
                                const VisibilitySurfaces::Ray ray = pairRay(g, pr);
                                // A few candidates are quicker to test directly than to walk to,
                                // unless the cached blocker is among them (then it likely answers).
                                const bool cacheLikely = known && cached >= 0 && only != nullptr &&
                                                         only[static_cast<std::size_t>(cached)] != 0;
                                const bool clearRay = k - a < 64 && ((clear >> (k - a)) & 1u) != 0;
                                if (clearRay ||
                                    (candCount > 0 && candCount <= 16 && !cacheLikely &&
                                     !visibility.anyHit(ray, it.index, excluded, mask, cand,
                                                        candCount))) {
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
                                    if (seen == kRayBlocked && !st.alwaysReplay) {
                                        // Blocked whatever the cache held. When the blocker
                                        // found is the only opaque surface in the way, the
                                        // cache holds it after this query in any case (a
                                        // cached surface that blocks the ray is this one), so
                                        // from here on the lane knows the cache.
                                        if (visibility.soleOpaqueHit(ray, it.index, excluded, mask,
                                                                     cand, candCount) ==
                                            lane.q.shadowSurfaceIndex)
                                            known = true;
                                    } else {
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
                                if (seen == kRayBlocked) {
                                    er = eg = eb = 0.0f;
                                } else {
                                    if (transparency != nullptr) {
                                        const KivColor& t = *transparency;
                                        er = er * t.r;
                                        eg = eg * t.g;
                                        eb = eb * t.b;
                                    }
                                    flagsOut[k] = pr.dist < close ? kShotLitClose : kShotLit;
                                }
                            }
                            cR[k] = er;
                            cG[k] = eg;
                            cB[k] = eb;
                        }
                    }
                    return b;
                };
                // The pairs judged one by one, and then the update of their points inside
                // their polygon with what the pairs brought, all at once: the run's points
                // are this lane's, and nothing in the run reads what the update writes.
                auto judgeRun = [&](int a, int b, std::uint64_t clear, bool whileCached) -> int {
                    const int end = judgePairs(a, b, clear, whileCached);
                    if (fusedHere) kernel.insideUpdate(pts, energies, a, end);
                    return end;
                };
                if (candCount > kGuardedCandidates || st.alwaysReplay) {
                    judgeRun(from, to, 0, false);
                    pieceWork += kJudgedPairWork * (to - from);
                    continue;
                }
                // A few candidates: whole blocks of rays that meet none of them are free (and
                // empty the shadow cache, whatever it held); the others are judged one by one.
                lane.occ.clear();
                for (int c = 0; c < candCount; ++c)
                    lane.occ.push_back(visibility.surfaces().pairOccluder(cand[c]));
                for (int k = from; k < to;) {
                    int stop = to;
                    unsigned hitLanes = 0;
                    const std::uint64_t q =
                        kernel.guardedRun(pts, s.k, fusedHere ? energies : unfused, close,
                                          lane.occ.data(), candCount, k, to, stop, hitLanes);
                    lane.queries += q;
                    pieceWork += (1.0 + kGuardedCandidateWork * candCount) * (stop - k);
                    if (q > 0) {
                        lane.q.shadowSurfaceIndex = -1;
                        known = true;
                    }
                    if (stop >= to) break;
                    const int next = std::min(stop + kernel.lanes, to);
                    // The block where a ray may meet a candidate: the others are free.
                    judgeRun(stop, next, st.alwaysReplay ? 0 : ~static_cast<std::uint64_t>(hitLanes),
                             false);
                    pieceWork += kJudgedPairWork * (next - stop);
                    k = next;
                    // Behind a blocker the rays that follow mostly meet it too: judged here for
                    // as long as the cached blocker answers, rather than block by block.
                    // The runs grow while the blocker keeps answering.
                    for (int run = 16; k < to && known && lane.q.shadowSurfaceIndex >= 0;
                         run = std::min(2 * run, kPairBlock)) {
                        const int end = std::min(k + run, to);
                        const int at = judgeRun(k, end, 0, true);
                        pieceWork += kJudgedPairWork * (at - k);
                        k = at;
                        if (at < end) break;
                    }
                }
            }

            // The update on this lane's rows: what the pairs did not update already.
            for (const Piece& pc : share) {
                const ShotItem& it = items[static_cast<std::size_t>(pc.item)];
                if (!it.updated) continue;
                updatePiece<kIndirect>(sc, it, pc, hdri, fuse && it.receives);
            }
        }
    };

    const int ownLanes = std::clamp(laneCount - laneOffset, 0, localLanes);
    if (ownLanes > 1) {
        if (!st.pool || st.pool->lanes() != threads) st.pool = std::make_unique<WorkerPool>(threads);
        std::atomic<int> nextLane{0};
        st.pool->run([&](int) {
            for (int lane = nextLane.fetch_add(1); lane < ownLanes; lane = nextLane.fetch_add(1))
                runLane(laneOffset + lane);
        });
    } else if (ownLanes == 1) {
        runLane(laneOffset);
    }

    // What the sequence of queries leaves in the scene's query state: the ray counter, the
    // shadow cache and the transparency result of the last query.
    IntersectionState& vis = s_.intersection;
    std::uint64_t counts[2] = {0, 0};  // queries, replays
    for (const Lane& lane : lanes) {
        counts[0] += lane.queries;
        counts[1] += lane.replays;
    }
    if (peers != nullptr) {
        tradeLanes<kIndirect>(*peers, group, laneCount, items, shares, sc, counts);
        // The last query is replayed on the first lane, which this process may not have run.
        if (laneOffset > 0 || ownLanes == 0) lanes[0].q.reset(visibility.surfaces().size());
    }
    const std::uint64_t queries = counts[0];
    st.replayCount += counts[1];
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
    // The work of a point of each receiving surface per shooting point, for cutting the next
    // shot's lanes.
    if (peers == nullptr && shootingCount > 0) {
        for (std::size_t ii = 0; ii < items.size(); ++ii) {
            const ShotItem& it = items[ii];
            if (!it.receives || it.grid.count <= 0) continue;
            double spent = 0.0;
            for (const Lane& lane : lanes)
                if (ii < lane.work.size()) spent += lane.work[ii];
            st.pointCost[static_cast<std::size_t>(it.index)] = static_cast<float>(
                spent /
                (static_cast<double>(it.grid.count) * static_cast<double>(shootingCount)));
        }
    }
    if (anyShot) vis.shadowSurfaceIndex = -1;
    for (int sk = lastShooting; sk >= 0 && queries > 0; --sk) {
        ShootingPoint s;
        if (!shootingPointAt(sk, s)) continue;
        Lane& lane = lanes[0];
        int lastRi = -1, lastK = -1;
        for (int r = static_cast<int>(receivers.size()) - 1; r >= 0 && lastRi < 0; --r) {
            const ShotItem& it = items[static_cast<std::size_t>(receivers[static_cast<std::size_t>(r)])];
            for (int j = it.grid.first + it.grid.count - 1; j >= it.grid.first; --j) {
                Pair pr{};
                if (pairAt(lane, s, j, pr) == kPairLit && geometry[j].inside > 0.0f) {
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
        const int shooterCell =
            IntersectionState::cellOf(voxels, KivPoint::make(s.k.P[0], s.k.P[1], s.k.P[2]));
        if (occluders.enabled()) occluders.sides(s.k.P, lane.sides);
        lane.q.shadowSurfaceIndex = replayShadow(lane, s, lane.sides, shooterCell, lastRi, lastK);
        const ShotItem& it = items[static_cast<std::size_t>(receivers[static_cast<std::size_t>(lastRi)])];
        Pair pr{};
        pairAt(lane, s, lastK, pr);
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
        st.shooterPosition = KivPoint::make(lastPoint.k.P[0], lastPoint.k.P[1], lastPoint.k.P[2]);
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
                v.current.r = sc.cr[i];
                v.current.g = sc.cg[i];
                v.current.b = sc.cb[i];
                v.received.r = sc.rr[i];
                v.received.g = sc.rg[i];
                v.received.b = sc.rb[i];
                v.unshot.r = sc.ur[i];
                v.unshot.g = sc.ug[i];
                v.unshot.b = sc.ub[i];
                v.shotFlags = sc.flags[i];
                if constexpr (kIndirect) {
                    v.indirect.r = sc.ir[i];
                    v.indirect.g = sc.ig[i];
                    v.indirect.b = sc.ib[i];
                }
            }
        }
    }

    clearShooter();
    toneReproduction(s_);
}

template void Shooter::shootFromSurface<false>();
template void Shooter::shootFromSurface<true>();

}  // namespace kiv
