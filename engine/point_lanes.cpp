// Each thread ("lane") takes a contiguous run of the pass's points with a query state of its
// own. A lane other than the first does not know the shadow cache the points before its run
// leave; it assumes an empty cache and records, after every point, what its cache holds.
// When the lanes are done, each lane in turn is checked against the true cache left by the
// lane before it: where they differ, its points are worked again with the true cache until
// the cache after a point agrees with the recorded one; from there on the lane's results are
// those of the one-thread pass.
#include "engine/point_lanes.h"

#include <algorithm>
#include <vector>

#include "engine/intersection.h"
#include "engine/scene.h"
#include "engine/shooting.h"
#include "engine/worker_pool.h"

namespace kiv {

namespace {

// Points of a pass below which the threads are not worth starting.
constexpr std::int64_t kThreadedPassMinimum = 256;

struct PointRecord {
    std::int32_t cacheAfter;
    std::uint32_t queries;
};

struct PassLane {
    LightShotLane state;
    std::int64_t from = 0, to = 0;
    std::vector<PointRecord> records;
    std::int64_t lastQueried = -1;  // last position whose point made a query
    KivColor lastTransparency{1.0f, 1.0f, 1.0f, 1.0f};  // after that point
};

}  // namespace

void resetQueryShadow(KivScene& s) {
    if (LightShotLane* L = threadLightShotLane())
        L->lane.shadowSurfaceIndex = -1;
    else
        s.intersection.resetShadowSurfaceIndex();
}

const KivColor& queryTransparency(KivScene& s) {
    if (LightShotLane* L = threadLightShotLane()) return L->lane.transparencyColorResult;
    return s.intersection.transparencyColorResult;
}

bool workPointsOnLanes(KivScene& s, std::int64_t total,
                       const std::function<void(std::int64_t)>& shoot,
                       const std::function<void(std::int64_t)>& restore, std::uint64_t* redone) {
    const int threads = solverThreadCount();
    if (threads < 2 || total < kThreadedPassMinimum) return false;
    ShootingState& st = s.shooting;

    // What the lanes read must exist before they start: the packed surfaces and the tables.
    if (!s.intersection.isPreparedFor(s.voxels)) prepareVisibility(s);
    st.interpolateAcos(0.5);

    const int laneCount = static_cast<int>(std::min<std::int64_t>(threads, total / 64 + 1));
    const int surfaceCount = s.intersection.surfaces().size();
    std::vector<PassLane> lanes(static_cast<std::size_t>(laneCount));

    // Works positions from..to-1 on lane L, which must be the calling thread's lane,
    // recording at records[p - from] when records is given and stopping after a point for
    // which stop(p, cache) answers true.
    auto workRange = [&](LightShotLane& L, std::int64_t from, std::int64_t to, bool again,
                         PointRecord* records, std::int64_t& lastQueried,
                         KivColor& lastTransparency, auto&& stop) {
        for (std::int64_t p = from; p < to; ++p) {
            if (again && restore) restore(p);
            const std::uint64_t before = L.queries;
            shoot(p);
            const std::uint32_t q = static_cast<std::uint32_t>(L.queries - before);
            if (q > 0) {
                lastQueried = p;
                lastTransparency = L.lane.transparencyColorResult;
            }
            if (records != nullptr) records[p - from] = {L.lane.shadowSurfaceIndex, q};
            if (stop(p, L.lane.shadowSurfaceIndex)) break;
        }
    };

    const std::int32_t incoming = s.intersection.shadowSurfaceIndex;
    auto runLane = [&](int index) {
        PassLane& lane = lanes[static_cast<std::size_t>(index)];
        lane.from = total * index / laneCount;
        lane.to = total * (index + 1) / laneCount;
        lane.state.q = st;
        lane.state.lane.reset(surfaceCount);
        // The first lane knows the cache the pass starts with; the others assume it empty.
        lane.state.lane.shadowSurfaceIndex = index == 0 ? incoming : -1;
        lane.records.assign(static_cast<std::size_t>(lane.to - lane.from), {-1, 0});
        setThreadLightShotLane(&lane.state);
        workRange(lane.state, lane.from, lane.to, false, lane.records.data(), lane.lastQueried,
                  lane.lastTransparency, [](std::int64_t, std::int32_t) { return false; });
        setThreadLightShotLane(nullptr);
    };
    if (!st.pool || st.pool->lanes() != threads) st.pool = std::make_unique<WorkerPool>(threads);
    st.pool->run([&](int index) {
        if (index < laneCount) runLane(index);
    });

    // The lanes in order, each checked against the cache the one before it left.
    std::uint64_t queries = 0;
    KivColor lastTransparency = s.intersection.transparencyColorResult;
    std::int32_t cache = incoming;
    for (int index = 0; index < laneCount; ++index) {
        PassLane& lane = lanes[static_cast<std::size_t>(index)];
        // The lane's own results stand from this position on.
        std::int64_t keepFrom = lane.from;
        if (index > 0 && cache != -1) {
            LightShotLane redo;
            redo.q = st;
            redo.lane.reset(surfaceCount);
            redo.lane.shadowSurfaceIndex = cache;
            keepFrom = lane.to;
            auto agrees = [&](std::int64_t p, std::int32_t c) {
                if (lane.records[static_cast<std::size_t>(p - lane.from)].cacheAfter != c)
                    return false;
                keepFrom = p + 1;
                return true;
            };
            std::int64_t redoLast = -1;
            KivColor redoTransparency = lastTransparency;
            setThreadLightShotLane(&redo);
            workRange(redo, lane.from, lane.to, true, nullptr, redoLast, redoTransparency, agrees);
            setThreadLightShotLane(nullptr);
            queries += redo.queries;
            if (redone != nullptr) *redone += static_cast<std::uint64_t>(keepFrom - lane.from);
            if (redoLast >= 0) lastTransparency = redoTransparency;
            cache = redo.lane.shadowSurfaceIndex;
        }
        for (std::int64_t p = keepFrom; p < lane.to; ++p)
            queries += lane.records[static_cast<std::size_t>(p - lane.from)].queries;
        if (lane.lastQueried >= keepFrom) lastTransparency = lane.lastTransparency;
        if (keepFrom < lane.to) cache = lane.state.lane.shadowSurfaceIndex;
    }

    // What the one-thread pass leaves in the scene's state.
    IntersectionState& vis = s.intersection;
    vis.advanceRayCounter(queries);
    vis.shadowSurfaceIndex = cache;
    vis.transparencyColorResult = lastTransparency;
    return true;
}

}  // namespace kiv
