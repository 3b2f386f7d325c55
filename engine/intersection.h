#pragma once
// Visibility queries: one ray from a receiving point towards a shooter point or against a
// light direction, walked through the voxel grid cell by cell. The answer is free (0.0),
// through transparent surfaces only (0.5, with the product of their transparencies) or
// blocked (1.0).
#include <cstdint>
#include <vector>

#include "engine/kiv_types.h"
#include "engine/pair_kernel.h"
#include "engine/parent_surface.h"

class KivScene;

namespace kiv {

class VoxelGrid;

inline constexpr float kRayFree = 0.0f;
inline constexpr float kRayTransmitted = 0.5f;
inline constexpr float kRayBlocked = 1.0f;
// The ray counter runs 1..65534; reaching this value clears every surface's ray number.
inline constexpr std::int32_t kRayCounterWrap = 65535;
inline constexpr char kShootTypeLight = 1;
inline constexpr char kShooterTypeHdri = 8;

// What a query reads of the shooting state: set by the shooting code before each query.
struct QueryState {
    KivPoint receiverPoint;
    std::int32_t receiverSurface = 0;  // never an occluder
    KivPoint shooterPosition;          // end of a point-to-point ray
    std::int32_t shooterIndex = 0;     // a surface index, or a light index while a light shoots
    char shootType = 0;                // 1 light, 2 surface, 3 survey surfaces, 4 indirect points
    char shooterType = 0;              // light type code, 9 for a surface
    KivVector shooterDirection;        // unit direction of light travel
};

// A surface's material as visibility sees it.
struct SurfaceMaterial {
    bool present = false;  // false: no material, the surface is opaque
    KivColor transparency{0.0f, 0.0f, 0.0f, 1.0f};
};

// Answers of a split pair (see IntersectionState::judgeSplitPair).
inline constexpr int kSplitFirstBlocked = 0;
inline constexpr int kSplitSecondBlocked = 1;
inline constexpr int kSplitPassed = 2;

// Occluder filter of the filtered queries: with a non-zero mask, mode 1 lets only surfaces
// whose flags share a bit with the mask occlude, mode 0 only those sharing none, any other
// mode all. A zero mask is the ordinary query.
struct OccluderFilter {
    unsigned char mask = 0;
    std::int32_t mode = 1;
};

// The box test: the point lies within the surface's boundary on the two axes other than its
// main axis, bounds included.
bool insideBoundaryBox(const KivParentSurface& surface, const KivPoint& point);
// The polygon test: corners and point projected on the coordinate plane that drops the plane
// normal's dominant axis; inside when every edge sees the point on the same side as the first
// edge does (strictly positive, or all zero-or-negative). Points on an edge therefore count as
// inside for one winding and outside for the other.
bool insidePolygon(const KivParentSurface& surface, const KivPoint& point);

// Everything the surface test needs, packed per surface and built with the grid, so that a
// query touches a few contiguous arrays and never the full surface records.
class VisibilitySurfaces {
public:
    // materials may be null (every surface opaque) or hold one entry per surface.
    void build(const KivParentSurface* surfaces, int count, const SurfaceMaterial* materials);
    void clear();
    int size() const { return static_cast<int>(rayNumbers_.size()); }

    std::int32_t rayNumber(int s) const { return rayNumbers_[s]; }
    void setRayNumber(int s, std::int32_t n) { rayNumbers_[s] = n; }
    void clearRayNumbers();

    struct Ray {
        float p[3];  // receiver point
        float d[3];  // unit direction
        float tMax;  // last accepted hit distance (infinite for directional rays)
    };
    // Plane, box and polygon tests of surface s against a ray.
    bool hits(int s, const Ray& ray) const;
    // The rays of a run of pairs, one array per quantity: ray i starts at the receiving point
    // (qx[i], qy[i], qz[i]), runs against the unit direction (ux[i], uy[i], uz[i]) from the
    // shooting point to it, and ends 0.001 before the shooting point at distance dist[i].
    struct PairRays {
        const float *qx, *qy, *qz;
        const float *ux, *uy, *uz;
        const float* dist;
    };
    // Bit i set when surface s is hit by ray i, for n <= 32 rays: hits on each, a few rays at
    // a time with the same operations in the same order, so every bit is what hits answers.
    std::uint32_t hitsOfPairRays(int s, const PairRays& rays, int n) const;
    std::int32_t flags(int s) const { return hot_[s].flags; }
    bool opaque(int s) const { return hot_[s].opaque != 0; }
    // The plane n . X = h the surface test uses; a zero normal for a record no ray can hit.
    const float* planeNormal(int s) const { return hot_[s].n; }
    float planeHeight(int s) const { return hot_[s].h; }
    // The box test of the surface: the hit point must lie within [lo[i], hi[i]] on axis[i].
    void boxTest(int s, int axis[2], float lo[2], float hi[2]) const {
        const Hot& h = hot_[s];
        axis[0] = h.axis0;
        axis[1] = h.axis1;
        lo[0] = h.lo0;
        hi[0] = h.hi0;
        lo[1] = h.lo1;
        hi[1] = h.hi1;
    }
    const KivColor& transparency(int s) const { return transparency_[s]; }
    // The surface test of s for the pair kernel.
    PairOccluder pairOccluder(int s) const;

private:
    friend class IntersectionState;
    struct alignas(16) Hot {
        float n[3];
        float h;
        float lo0, hi0, lo1, hi1;  // boundary on the two box-test axes
        std::int32_t flags;
        std::uint8_t axis0, axis1;  // box-test axes
        std::uint8_t u, v;          // projection axes of the polygon test
        std::uint8_t corners;
        std::uint8_t opaque;
    };
    struct Polygon {
        float u[4], v[4];    // projected corners
        float du[4], dv[4];  // projected edge vectors, corner i to corner i + 1
    };
    std::vector<Hot> hot_;
    std::vector<Polygon> polygons_;
    std::vector<KivColor> transparency_;
    std::vector<std::int32_t> rayNumbers_;
};

// The query state one thread of a shot works with: its own ray numbers (one per surface), ray
// counter, shadow cache and transparency result, so that threads never share a query's state.
struct QueryLane {
    std::vector<std::int32_t> rayNumbers;
    std::int32_t rayCounter = 0;
    std::int32_t shadowSurfaceIndex = -1;
    KivColor transparencyColorResult{1.0f, 1.0f, 1.0f, 1.0f};
    // Sized for the surfaces, every number 0 and the counter restarted.
    void reset(int surfaceCount);
    std::int32_t nextRayNumber();
};

// The query state of one thread of a light shot. While a thread has one (see
// setThreadLightShotLane), the visibility queries it makes through the flat functions, and
// the shooting values they read, use it instead of the scene's: the light classes run
// unchanged on several threads at once.
struct LightShotLane {
    QueryState q;      // receiver and shooter of the queries
    QueryLane lane;    // ray numbers, counter, shadow cache, transparency result
    float closeLengthThreshold = 0.0f;
    std::uint64_t queries = 0;  // queries made
};
// The lane of the calling thread, null when it uses the scene's own state.
LightShotLane* threadLightShotLane();
void setThreadLightShotLane(LightShotLane* lane);

// The occluder filter of a query as a mask and the answer that excludes: a surface is skipped
// when ((flags & mask) != 0) == excludeWhenShared.
struct OccluderMask {
    std::int32_t mask = 0;
    bool excludeWhenShared = true;
    bool skips(std::int32_t flags) const { return ((flags & mask) != 0) == excludeWhenShared; }
};
OccluderMask occluderMask(const QueryState& q, OccluderFilter f);

// The intersection state of a scene and the queries themselves.
class IntersectionState {
public:
    KivColor transparencyColorResult;  // of the last query
    std::int32_t shadowSurfaceIndex = -1;
    std::int32_t rayCounter = 0;

    // Captures the surfaces for the grid as it is now; queries on a grid rebuilt or released
    // since then do not walk it.
    void prepare(const VoxelGrid& grid, const KivParentSurface* surfaces, int count,
                 const SurfaceMaterial* materials);
    bool isPreparedFor(const VoxelGrid& grid) const;

    // Receiver point to shooter position.
    float judgePointToPoint(const VoxelGrid& grid, const QueryState& q, OccluderFilter f = {});
    // From the receiver point against the shooter direction.
    float judgeDirectional(const VoxelGrid& grid, const QueryState& q, OccluderFilter f = {});

    // A query of either kind made with a lane's state instead of this one's; the surfaces
    // must be prepared for the grid already.
    float judgeOnLane(QueryLane& lane, const VoxelGrid& grid, const QueryState& q,
                      bool pointToPoint, OccluderFilter f = {}) const;

    // The two queries of a pair split by a flag mask, made one after the other as
    // judgePointToPoint makes them: the first with only the surfaces whose flags share a bit
    // with the mask occluding, the second (only when the first is not blocked) with only the
    // others. One walk answers both. The ray counter, shadow cache and transparency result are
    // left as the two queries leave them.
    // Point-to-point queries, or directional ones (the shooter direction) when pointToPoint is
    // false.
    int judgeSplitPair(const VoxelGrid& grid, const QueryState& q, std::int32_t mask,
                       bool pointToPoint);
    // The same with a lane's state; `queries` grows by the number of queries made.
    int judgeSplitPairOnLane(QueryLane& lane, const VoxelGrid& grid, const QueryState& q,
                             std::int32_t mask, bool pointToPoint, std::uint64_t& queries) const;

    void resetShadowSurfaceIndex() { shadowSurfaceIndex = -1; }
    // Moves the ray counter on by n queries as n queries in a row would, and clears every
    // surface's ray number (so that none can equal a later ray's number).
    void advanceRayCounter(std::uint64_t n);
    // Starts ray numbering afresh: counter 0 and every surface's ray number 0, so that numbers
    // left from earlier rays cannot make a surface look already tested.
    void resetRayCounter();

    VisibilitySurfaces& surfaces() { return surfaces_; }
    const VisibilitySurfaces& surfaces() const { return surfaces_; }

    // Whether queries on this grid walk it (surfaces packed for it, cells present).
    bool walks(const VoxelGrid& grid) const;
    // The table position of the cell holding a point, -1 when the point is outside the grid.
    static int cellOf(const VoxelGrid& grid, const KivPoint& p);
    // A point-to-point query made with a lane's state: the ray (from the receiver point towards
    // the shooter, tMax the length less 0.001) and the shooter's cell are given. Answers
    // exactly as judgePointToPoint on the same ray, shadow cache included; the grid must be
    // one this state walks.
    // With `only` (one flag per surface) the walk tests only the flagged surfaces: the caller
    // knows that no other surface can be hit by this ray, so the answer is the same.
    float judgeLane(QueryLane& lane, const VoxelGrid& grid, const VisibilitySurfaces::Ray& r,
                    std::int32_t receiver, std::int32_t shooter, int shooterCell, OccluderMask m,
                    const std::uint8_t* only = nullptr) const;
    // Whether any surface (any opaque surface) among the candidates that the query would
    // test (not the receiver, not the shooter, not filtered out) is hit by the ray; a count
    // of -1 stands for every surface.
    bool anyHit(const VisibilitySurfaces::Ray& r, std::int32_t receiver, std::int32_t shooter,
                OccluderMask m, const std::int32_t* candidates, int count) const {
        return hitAmong(r, receiver, shooter, m, candidates, count, false);
    }
    bool opaqueHit(const VisibilitySurfaces::Ray& r, std::int32_t receiver, std::int32_t shooter,
                   OccluderMask m, const std::int32_t* candidates, int count) const {
        return hitAmong(r, receiver, shooter, m, candidates, count, true);
    }
    // The one opaque surface among those candidates that the ray meets: -1 when none does,
    // -2 when several do.
    std::int32_t soleOpaqueHit(const VisibilitySurfaces::Ray& r, std::int32_t receiver,
                               std::int32_t shooter, OccluderMask m,
                               const std::int32_t* candidates, int count) const;

private:
    template <bool kPointToPoint>
    float judge(const VoxelGrid& grid, const QueryState& q, OccluderFilter f);
    template <bool kPointToPoint>
    float judgeWith(std::int32_t* rayNumbers, std::int32_t ray, std::int32_t& shadow,
                    KivColor& transparency, const VoxelGrid& g, const QueryState& q,
                    OccluderFilter f) const;
    template <bool kPointToPoint>
    float walk(std::int32_t* rayNumbers, std::int32_t ray, std::int32_t& shadow,
               KivColor& transparency, const VoxelGrid& g, const VisibilitySurfaces::Ray& r,
               std::int32_t receiver, std::int32_t shooter, int shooterCell, OccluderMask m,
               const std::uint8_t* only) const;
    template <bool kPointToPoint, class NextRay>
    int splitPair(std::int32_t* rayNumbers, std::int32_t ray, std::int32_t& shadow,
                  KivColor& transparency, const VoxelGrid& g, const QueryState& q,
                  std::int32_t mask, NextRay&& nextRay) const;
    int nextRayNumber();
    bool hitAmong(const VisibilitySurfaces::Ray& r, std::int32_t receiver, std::int32_t shooter,
                  OccluderMask m, const std::int32_t* candidates, int count,
                  bool opaqueOnly) const;
    // Calls hit(j) for every candidate the ray meets (opaque ones only when asked), with the
    // query's exclusions, until hit answers true.
    template <class Hit>
    void forEachHitAmong(const VisibilitySurfaces::Ray& r, std::int32_t receiver, std::int32_t shooter,
                         OccluderMask m, const std::int32_t* candidates, int count,
                         bool opaqueOnly, Hit&& hit) const;

    VisibilitySurfaces surfaces_;
    std::uint64_t preparedStamp_ = 0;
    bool walkable_ = false;
};

// The query state of a scene: the part of its shooting state that queries read.
QueryState& queryState(KivScene& scene);
// Material of a surface for the visibility test.
SurfaceMaterial surfaceMaterial(const KivScene& scene, int surface);
// Packs the scene's surfaces for its current grid.
void prepareVisibility(KivScene& scene);

// The queries on a scene. The explicit-argument forms run on a copy of the query state with
// the arguments put in (point-to-point: shoot type 2, the given shooter surface excluded, -1
// for none; directional: the direction normalised), so the scene's state is left as it was.
float judgeIntersection(KivScene& scene);
float judgeDirectionalIntersection(KivScene& scene);
float judgeIntersection(KivScene& scene, KivPoint point, int surface, KivPoint shooterPoint,
                        int shooterSurface, OccluderFilter filter = {});
float judgeDirectionalIntersection(KivScene& scene, KivPoint point, int surface,
                                   KivVector direction, OccluderFilter filter = {});
// The pair of queries judgeIntersection(..., {mask, 1}) and, when that is not blocked,
// judgeIntersection(..., {mask, 0}) with the same points and surfaces, answered by one walk
// (see IntersectionState::judgeSplitPair).
int judgeSplitPair(KivScene& scene, KivPoint point, int surface, KivPoint shooterPoint,
                   int shooterSurface, unsigned char mask);
// The same for the directional queries judgeDirectionalIntersection(..., {mask, 1}) and
// judgeDirectionalIntersection(..., {mask, 0}).
int judgeSplitDirectional(KivScene& scene, KivPoint point, int surface, KivVector direction,
                          unsigned char mask);

}  // namespace kiv
