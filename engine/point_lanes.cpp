// The pass's points are cut into contiguous runs ("lanes"), a few per thread, each worked with
// a query state of its own. The threads take the lanes in order as they come free, so that a
// thread on a slower processor, or with costlier points, works fewer of them. A lane other
// than the first does not know the shadow cache the points before its run leave; it assumes
// one (empty, or the one the caller offers) and records, after every point, what its cache
// holds.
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

struct PointRecord {
    std::int32_t cacheAfter;
    std::uint32_t queries;
};

// What a lane did in one round.
struct LaneRound {
    std::int32_t assumed = -1;      // the shadow cache it started with
    std::int64_t lastQueried = -1;  // last position whose point made a query
    KivColor lastTransparency{1.0f, 1.0f, 1.0f, 1.0f};  // after that point
};

struct PassLane {
    LightShotLane state;
    std::int64_t from = 0, to = 0;
    std::vector<LaneRound> rounds;
    std::vector<PointRecord> records;  // round by round, the lane's points in each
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
                       const std::function<void(std::int64_t)>& restore, std::uint64_t* redone,
                       std::vector<std::int32_t>* startCaches) {
    std::function<void(int, std::int64_t)> restoreRound;
    if (restore) restoreRound = [&](int, std::int64_t p) { restore(p); };
    return workRoundsOnLanes(
        s, 1, total, [&](int, std::int64_t p) { shoot(p); }, restoreRound, nullptr, redone,
        startCaches);
}

bool workRoundsOnLanes(KivScene& s, int rounds, std::int64_t total,
                       const std::function<void(int, std::int64_t)>& shoot,
                       const std::function<void(int, std::int64_t)>& restore,
                       const std::function<void(std::int64_t, std::int64_t)>& before,
                       std::uint64_t* redone, std::vector<std::int32_t>* startCaches) {
    const int threads = solverThreadCount();
    if (threads < 2 || total < kThreadedPassMinimum || rounds < 1) return false;
    ShootingState& st = s.shooting;

    // What the lanes read must exist before they start: the packed surfaces and the tables.
    if (!s.intersection.isPreparedFor(s.voxels)) prepareVisibility(s);
    st.interpolateAcos(0.5);

    const int laneCount = static_cast<int>(
        std::min<std::int64_t>(std::int64_t{threads} * kLanesPerThread, total / kLaneMinimum + 1));
    const int surfaceCount = s.intersection.surfaces().size();
    std::vector<PassLane> lanes(static_cast<std::size_t>(laneCount));

    // Works positions from..to-1 of round r on lane L, which must be the calling thread's
    // lane, recording at records[p - from] when records is given and stopping after a point
    // for which stop(p, cache) answers true.
    auto workRange = [&](LightShotLane& L, int r, std::int64_t from, std::int64_t to, bool again,
                         PointRecord* records, std::int64_t& lastQueried,
                         KivColor& lastTransparency, auto&& stop) {
        for (std::int64_t p = from; p < to; ++p) {
            if (again && restore) restore(r, p);
            const std::uint64_t before = L.queries;
            shoot(r, p);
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
    // The first lane's first round knows the cache the pass starts with; every other round of
    // a lane assumes one.
    for (int index = 0; index < laneCount; ++index) {
        PassLane& lane = lanes[static_cast<std::size_t>(index)];
        lane.from = total * index / laneCount;
        lane.to = total * (index + 1) / laneCount;
        std::int32_t assumed = -1;
        if (startCaches != nullptr && static_cast<std::size_t>(index) < startCaches->size())
            assumed = (*startCaches)[static_cast<std::size_t>(index)];
        lane.rounds.assign(static_cast<std::size_t>(rounds), LaneRound());
        for (LaneRound& round : lane.rounds) round.assumed = assumed;
        if (index == 0) lane.rounds[0].assumed = incoming;
    }
    auto runLane = [&](int index) {
        PassLane& lane = lanes[static_cast<std::size_t>(index)];
        const std::int64_t count = lane.to - lane.from;
        if (before) before(lane.from, lane.to);
        lane.state.q = st;
        lane.state.lane.reset(surfaceCount);
        lane.records.assign(static_cast<std::size_t>(count * rounds), {-1, 0});
        setThreadLightShotLane(&lane.state);
        for (int r = 0; r < rounds; ++r) {
            LaneRound& round = lane.rounds[static_cast<std::size_t>(r)];
            lane.state.lane.shadowSurfaceIndex = round.assumed;
            workRange(lane.state, r, lane.from, lane.to, false, lane.records.data() + count * r,
                      round.lastQueried, round.lastTransparency,
                      [](std::int64_t, std::int32_t) { return false; });
        }
        setThreadLightShotLane(nullptr);
    };
    if (!st.pool || st.pool->lanes() != threads) st.pool = std::make_unique<WorkerPool>(threads);
    std::atomic<int> nextLane{0};
    st.pool->run([&](int) {
        for (int index; (index = nextLane.fetch_add(1, std::memory_order_relaxed)) < laneCount;)
            runLane(index);
    });

    // The rounds in order and in each the lanes in order, each checked against the cache the
    // one before it left.
    std::uint64_t queries = 0;
    KivColor lastTransparency = s.intersection.transparencyColorResult;
    std::int32_t cache = incoming;
    if (startCaches != nullptr) startCaches->assign(static_cast<std::size_t>(laneCount), -1);
    for (int r = 0; r < rounds; ++r) {
        for (int index = 0; index < laneCount; ++index) {
            PassLane& lane = lanes[static_cast<std::size_t>(index)];
            const LaneRound& round = lane.rounds[static_cast<std::size_t>(r)];
            const PointRecord* records = lane.records.data() + (lane.to - lane.from) * r;
            if (startCaches != nullptr) (*startCaches)[static_cast<std::size_t>(index)] = cache;
            // The lane's own results stand from this position on.
            std::int64_t keepFrom = lane.from;
            if (cache != round.assumed) {
                LightShotLane redo;
                redo.q = st;
                redo.lane.reset(surfaceCount);
                redo.lane.shadowSurfaceIndex = cache;
                keepFrom = lane.to;
                auto agrees = [&](std::int64_t p, std::int32_t c) {
                    if (records[p - lane.from].cacheAfter != c) return false;
                    keepFrom = p + 1;
                    return true;
                };
                std::int64_t redoLast = -1;
                KivColor redoTransparency = lastTransparency;
                setThreadLightShotLane(&redo);
                workRange(redo, r, lane.from, lane.to, true, nullptr, redoLast, redoTransparency,
                          agrees);
                setThreadLightShotLane(nullptr);
                queries += redo.queries;
                if (redone != nullptr) *redone += static_cast<std::uint64_t>(keepFrom - lane.from);
                if (redoLast >= 0) lastTransparency = redoTransparency;
                cache = redo.lane.shadowSurfaceIndex;
            }
            for (std::int64_t p = keepFrom; p < lane.to; ++p) queries += records[p - lane.from].queries;
            if (round.lastQueried >= keepFrom) lastTransparency = round.lastTransparency;
            if (keepFrom < lane.to) cache = records[lane.to - 1 - lane.from].cacheAfter;
        }
    }

    // What the one-thread pass leaves in the scene's state.
    IntersectionState& vis = s.intersection;
    vis.advanceRayCounter(queries);
    vis.shadowSurfaceIndex = cache;
    vis.transparencyColorResult = lastTransparency;
    return true;
}

}  // namespace kiv
