// The pass's points are cut into contiguous runs ("lanes"; for a pass in rounds, runs of whole
// rounds), a few per thread, each worked with a query state of its own. The threads take the
// lanes in order as they come free, so that a thread on a slower processor, or with costlier
// points, works fewer of them. A lane other than the first does not know the shadow cache
// the points before its run leave; it assumes one (empty, or the one the caller offers) and
// records, after every point, what its cache holds.
// When the lanes are done, each lane in turn is checked against the true cache left by the
// lane before it: where they differ, its points are worked again with the true cache until
// the cache after a point agrees with the recorded one; from there on the lane's results are
// those of the one-thread pass.
#include "engine/point_lanes.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "engine/intersection.h"
#include "engine/scene.h"
#include "engine/shooting.h"
#include "engine/worker_pool.h"

namespace kiv {

namespace {

// Points of a pass below which the threads are not worth starting.
constexpr std::int64_t kThreadedPassMinimum = 256;
// Lanes per thread, and the fewest points of a lane.
constexpr int kLanesPerThread = 4;
constexpr std::int64_t kLaneMinimum = 64;
// Lanes per thread of a pass in rounds: fewer, as each lane but the first may start with a
// wrong cache and a round is long enough to share out.
constexpr int kRoundLanesPerThread = 2;

struct PointRecord {
    std::int32_t cacheAfter;
    std::uint32_t queries;
};

// A lane: positions from..to-1 of the pass, worked on one thread with a query state of its
// own. Lanes worked at once sit side by side in one array; on cache lines of their own, one
// lane's writes (after every query) do not evict what the next one reads for every query.
struct alignas(64) PassLane {
    LightShotLane state;
    std::int64_t from = 0, to = 0;
    std::int32_t assumed = -1;  // the shadow cache the lane started with
    std::vector<PointRecord> records;
    std::int64_t lastQueried = -1;  // last position whose point made a query
    KivColor lastTransparency{1.0f, 1.0f, 1.0f, 1.0f};  // after that point
};

// Works the lanes (their ranges and assumed caches set, in the order of the one-thread pass)
// on the solver's threads, after the side tasks, then checks them in order against the true
// caches and leaves in the scene's state what the one-thread pass leaves. The pass is rounds
// of roundLength points: position round * roundLength + p is point p of that round.
// startCaches[i], when given, receives the cache lane i truly started with.
void workLanes(KivScene& s, std::vector<PassLane>& lanes, std::int64_t roundLength,
               const std::function<void(int, std::int64_t)>& shoot,
               const std::function<void(int, std::int64_t)>& restore, int sideTasks,
               const std::function<void(int)>& side, std::uint64_t* redone,
               std::int32_t* startCaches) {
    ShootingState& st = s.shooting;
    const int threads = solverThreadCount();
    // What the lanes read must exist before they start: the packed surfaces and the tables.
    if (!s.intersection.isPreparedFor(s.voxels)) prepareVisibility(s);
    st.interpolateAcos(0.5);
    const int surfaceCount = s.intersection.surfaces().size();
    const int laneCount = static_cast<int>(lanes.size());

    // Works positions from..to-1 on lane L, which must be the calling thread's lane,
    // recording at records[p - from] when records is given and stopping after a point for
    // which stop(p, cache) answers true.
    auto workRange = [&](LightShotLane& L, std::int64_t from, std::int64_t to, bool again,
                         PointRecord* records, std::int64_t& lastQueried,
                         KivColor& lastTransparency, auto&& stop) {
        int round = static_cast<int>(from / roundLength);
        std::int64_t point = from % roundLength;
        for (std::int64_t p = from; p < to; ++p) {
            if (again && restore) restore(round, point);
            const std::uint64_t before = L.queries;
            shoot(round, point);
            const std::uint32_t q = static_cast<std::uint32_t>(L.queries - before);
            if (q > 0) {
                lastQueried = p;
                lastTransparency = L.lane.transparencyColorResult;
            }
            if (records != nullptr) records[p - from] = {L.lane.shadowSurfaceIndex, q};
            if (stop(p, L.lane.shadowSurfaceIndex)) break;
            if (++point == roundLength) {
                point = 0;
                ++round;
            }
        }
    };

    auto runLane = [&](int index) {
        PassLane& lane = lanes[static_cast<std::size_t>(index)];
        lane.state.q = st;
        lane.state.lane.reset(surfaceCount);
        lane.state.lane.shadowSurfaceIndex = lane.assumed;
        lane.records.assign(static_cast<std::size_t>(lane.to - lane.from), {-1, 0});
        setThreadLightShotLane(&lane.state);
        workRange(lane.state, lane.from, lane.to, false, lane.records.data(), lane.lastQueried,
                  lane.lastTransparency, [](std::int64_t, std::int32_t) { return false; });
        setThreadLightShotLane(nullptr);
    };
    if (!st.pool || st.pool->lanes() != threads) st.pool = std::make_unique<WorkerPool>(threads);
    // The side tasks and then the lanes, each taken by the next thread that comes free.
    std::atomic<int> next{0};
    st.pool->run([&](int) {
        for (int task;
             (task = next.fetch_add(1, std::memory_order_relaxed)) < sideTasks + laneCount;) {
            if (task < sideTasks)
                side(task);
            else
                runLane(task - sideTasks);
        }
    });

    // The lanes in order, each checked against the cache the one before it left.
    std::uint64_t queries = 0;
    KivColor lastTransparency = s.intersection.transparencyColorResult;
    std::int32_t cache = s.intersection.shadowSurfaceIndex;
    for (int index = 0; index < laneCount; ++index) {
        PassLane& lane = lanes[static_cast<std::size_t>(index)];
        if (startCaches != nullptr) startCaches[index] = cache;
        // The lane's own results stand from this position on.
        std::int64_t keepFrom = lane.from;
        if (cache != lane.assumed) {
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
            workRange(redo, lane.from, lane.to, true, nullptr, redoLast, redoTransparency,
                      agrees);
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
}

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
                       const std::function<void(std::int64_t)>& restore, std::uint64_t* redone,
                       std::vector<std::int32_t>* startCaches) {
    const int threads = solverThreadCount();
    if (threads < 2 || total < kThreadedPassMinimum) return false;
    const int laneCount = static_cast<int>(
        std::min<std::int64_t>(std::int64_t{threads} * kLanesPerThread, total / kLaneMinimum + 1));
    std::vector<PassLane> lanes(static_cast<std::size_t>(laneCount));
    for (int index = 0; index < laneCount; ++index) {
        PassLane& lane = lanes[static_cast<std::size_t>(index)];
        lane.from = total * index / laneCount;
        lane.to = total * (index + 1) / laneCount;
        if (startCaches != nullptr && static_cast<std::size_t>(index) < startCaches->size())
            lane.assumed = (*startCaches)[static_cast<std::size_t>(index)];
    }
    // The first lane knows the cache the pass starts with.
    lanes[0].assumed = s.intersection.shadowSurfaceIndex;
    if (startCaches != nullptr) startCaches->assign(static_cast<std::size_t>(laneCount), -1);
    std::function<void(int, std::int64_t)> restoreAt;
    if (restore) restoreAt = [&](int, std::int64_t p) { restore(p); };
    workLanes(
        s, lanes, total, [&](int, std::int64_t p) { shoot(p); }, restoreAt, 0, nullptr, redone,
        startCaches != nullptr ? startCaches->data() : nullptr);
    return true;
}

bool workRoundsOnLanes(KivScene& s, int rounds, std::int64_t total,
                       const std::function<void(int, std::int64_t)>& shoot,
                       const std::function<void(int, std::int64_t)>& restore, int sideTasks,
                       const std::function<void(int)>& side, std::uint64_t* redone) {
    const int threads = solverThreadCount();
    if (threads < 2 || total < kThreadedPassMinimum || rounds < 1) return false;
    // The rounds one after another are one pass; its lanes are runs of whole rounds.
    const int laneCount = std::min(threads * kRoundLanesPerThread, rounds);
    std::vector<PassLane> lanes(static_cast<std::size_t>(laneCount));
    for (int index = 0; index < laneCount; ++index) {
        PassLane& lane = lanes[static_cast<std::size_t>(index)];
        lane.from = total * (rounds * index / laneCount);
        lane.to = total * (rounds * (index + 1) / laneCount);
        // Right for the first lane; the others start where a round ends with the same points
        // as the last round before the pass, which mostly leaves the same cache.
        lane.assumed = s.intersection.shadowSurfaceIndex;
    }
    workLanes(s, lanes, total, shoot, restore, sideTasks, side, redone, nullptr);
    return true;
}

}  // namespace kiv
