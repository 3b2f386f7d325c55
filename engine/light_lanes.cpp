// The receiving points of a light shot shared between threads. Each thread ("lane") takes a
// contiguous run of the shot's points in their usual order (eligible surfaces by index, their
// points in index order) and calls the light's shoot on them with a query state of its own, so
// every point's energy comes from exactly the arithmetic of the one-thread shot.
//
// What does depend on the order is the shadow cache: a query first tries the surface that
// blocked the query before it. A lane other than the first starts without knowing what the
// points before its run leave there; it assumes an empty cache and records, after every point,
// what its cache holds. When the lanes are done, each lane in turn is checked against the true
// cache left by the lane before it: where they differ, its points are shot again (from the
// values they had before the shot) with the true cache until the cache after a point agrees
// with the recorded one; from there on the lane's results are those of the one-thread shot.
// Usually the first point without a blocked ray empties both caches, so little is redone.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/intersection.h"
#include "engine/light.h"
#include "engine/scene.h"
#include "engine/shooting.h"
#include "engine/shooting_internal.h"

namespace kiv {

using namespace shooting_detail;

std::vector<LightShotRun> lightShotRuns(const KivScene& s, char shooterType) {
    std::vector<LightShotRun> runs;
    const auto& records = s.surfaces.records;
    const int n = records.instanceCount();
    const std::size_t points = s.vertices.direct.size();
    for (int i = 0; i < n; ++i) {
        const KivParentSurface& f = records[i];
        const int flags = f.getFlags();
        if ((flags & kSurfaceNotCounted) != 0) continue;
        if (shooterType == kKivHDRILight && (flags & kSurfaceSurvey) == 0) continue;
        Grid g;
        const bool valid = directGrid(f, points, g);
        runs.push_back({i, valid ? g.first : 0, valid ? g.count : 0});
    }
    return runs;
}

std::vector<std::int64_t> splitLightShot(std::int64_t points, int parts) {
    if (parts < 1) parts = 1;
    std::vector<std::int64_t> cuts(static_cast<std::size_t>(parts) + 1);
    for (int p = 0; p <= parts; ++p) cuts[static_cast<std::size_t>(p)] = points * p / parts;
    return cuts;
}

namespace {

// Points of a light shot below which the threads are not worth starting.
constexpr std::int64_t kThreadedLightShotMinimum = 256;

// A point of the shot: its surface's run and its index in the vertex array.
struct ShotPoint {
    int run;
    int point;
};

// What a lane leaves after each of its points.
struct PointRecord {
    std::int32_t cacheAfter;
    std::uint32_t queries;
};

// A lane's share and what it recorded, on cache lines of its own: a lane writes its counts
// and last-query fields after every query, and lanes sharing a line would stall the other
// thread's reads of its query state.
struct alignas(64) LightLane {
    LightShotLane state;
    std::int64_t from = 0, to = 0;  // positions in the shot's point order
    std::vector<PointRecord> records;
    std::int64_t failedAt = -1;     // position of a point whose shoot raised an error
    std::int64_t lastQueried = -1;  // last position whose point made a query
    KivColor lastTransparency{1.0f, 1.0f, 1.0f, 1.0f};  // after that point
};

}  // namespace

// One point shot on the calling thread's lane: what radiosityToVertex does, with the receiver
// set in the lane's query state.
KivColor Shooter::laneRadiosityToVertex(LightShotLane& lane, KivLight& light, int point) {
    ShootingState& st = s_.shooting;
    const KivColor zero = KivColor::make(0.0f, 0.0f, 0.0f);
    KivVertex& v = s_.vertices.direct[static_cast<std::size_t>(point)];
    v.shotFlags = kShotReachedDark;
    const bool hdri = st.shooterType == kKivHDRILight;
    if (!hdri) v.current = zero;
    lane.q.receiverPoint = v.receivePoint;
    const KivColor E = light.shoot(point);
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

bool Shooter::radiosityOnThreads() {
    ShootingState& st = s_.shooting;
    const int threads = solverThreadCount();
    if (threads < 2) return false;
    KivLight* light = s_.lights.at(st.shooterIndex);
    const KivColor& U = st.shooterUnshot;
    if (light == nullptr || (U.r == 0.0f && U.g == 0.0f && U.b == 0.0f)) return false;

    const std::vector<LightShotRun> runs = lightShotRuns(s_, st.shooterType);
    std::vector<ShotPoint> order;
    for (int r = 0; r < static_cast<int>(runs.size()); ++r)
        for (int k = 0; k < runs[static_cast<std::size_t>(r)].count; ++k)
            order.push_back({r, runs[static_cast<std::size_t>(r)].first + k});
    const std::int64_t total = static_cast<std::int64_t>(order.size());
    if (total < kThreadedLightShotMinimum) return false;

    // What the lanes read must exist before they start: the packed surfaces and the tables.
    if (!s_.intersection.isPreparedFor(s_.voxels)) prepareVisibility(s_);
    st.interpolateAcos(0.5);

    // The points' values before the shot, for points shot again.
    const bool hdri = st.shooterType == kKivHDRILight;
    auto& verts = s_.vertices.direct;
    auto& owner = s_.workLists.pointLight;
    std::vector<KivColor> savedCurrent(static_cast<std::size_t>(total));
    std::vector<unsigned char> savedFlags(static_cast<std::size_t>(total));
    std::vector<std::int32_t> savedOwner(hdri ? static_cast<std::size_t>(total) : 0);
    for (std::int64_t p = 0; p < total; ++p) {
        const std::size_t i = static_cast<std::size_t>(order[static_cast<std::size_t>(p)].point);
        savedCurrent[static_cast<std::size_t>(p)] = verts[i].current;
        savedFlags[static_cast<std::size_t>(p)] = verts[i].shotFlags;
        if (hdri && i < owner.size()) savedOwner[static_cast<std::size_t>(p)] = owner[i];
    }
    auto restore = [&](std::int64_t p) {
        const std::size_t i = static_cast<std::size_t>(order[static_cast<std::size_t>(p)].point);
        verts[i].current = savedCurrent[static_cast<std::size_t>(p)];
        verts[i].shotFlags = savedFlags[static_cast<std::size_t>(p)];
        if (hdri && i < owner.size()) owner[i] = savedOwner[static_cast<std::size_t>(p)];
    };

    const int laneCount = static_cast<int>(std::min<std::int64_t>(threads, total / 64 + 1));
    const std::vector<std::int64_t> cuts = splitLightShot(total, laneCount);
    const int surfaceCount = s_.intersection.surfaces().size();
    std::vector<LightLane> lanes(static_cast<std::size_t>(laneCount));
    // Shoots positions from..to-1 with lane L, which must be the calling thread's lane;
    // with `again`, each point first gets back the values it had before the shot. Records
    // the cache and the query count after each point at records[p - base] when records is
    // given, and stops after a point for which stop(p, cache) answers true. Answers the
    // position of a point whose shoot raised an error (the shot ends there), else -1.
    auto shootRange = [&](LightShotLane& L, std::int64_t from, std::int64_t to, bool again,
                          PointRecord* records, std::int64_t& lastQueried,
                          KivColor& lastTransparency, auto&& stop) -> std::int64_t {
        int run = -1;
        for (std::int64_t p = from; p < to; ++p) {
            const ShotPoint& sp = order[static_cast<std::size_t>(p)];
            if (sp.run != run) {
                run = sp.run;
                const LightShotRun& r = runs[static_cast<std::size_t>(run)];
                const KivParentSurface& f = s_.surfaces.records[r.surface];
                L.q.receiverSurface = r.surface;
                L.closeLengthThreshold = closeLength(f.getWInterval(), f.getHInterval());
            }
            if (again) restore(p);
            const std::uint64_t before = L.queries;
            bool failed = false;
            try {
                laneRadiosityToVertex(L, *light, sp.point);
            } catch (...) {
                failed = true;
            }
            const std::uint32_t q = static_cast<std::uint32_t>(L.queries - before);
            if (q > 0) {
                lastQueried = p;
                lastTransparency = L.lane.transparencyColorResult;
            }
            if (records != nullptr) records[p - from] = {L.lane.shadowSurfaceIndex, q};
            if (failed) return p;
            if (stop(p, L.lane.shadowSurfaceIndex)) break;
        }
        return -1;
    };

    const std::int32_t incoming = s_.intersection.shadowSurfaceIndex;
    auto runLane = [&](int index) {
        LightLane& lane = lanes[static_cast<std::size_t>(index)];
        lane.from = cuts[static_cast<std::size_t>(index)];
        lane.to = cuts[static_cast<std::size_t>(index) + 1];
        lane.state.q = st;
        lane.state.lane.reset(surfaceCount);
        // The first lane knows the cache the shot starts with; the others assume it empty.
        lane.state.lane.shadowSurfaceIndex = index == 0 ? incoming : -1;
        lane.records.assign(static_cast<std::size_t>(lane.to - lane.from), {-1, 0});
        setThreadLightShotLane(&lane.state);
        lane.failedAt =
            shootRange(lane.state, lane.from, lane.to, false, lane.records.data(), lane.lastQueried,
                       lane.lastTransparency, [](std::int64_t, std::int32_t) { return false; });
        setThreadLightShotLane(nullptr);
    };
    if (!st.pool || st.pool->lanes() != threads) st.pool = std::make_unique<WorkerPool>(threads);
    st.pool->run([&](int index) {
        if (index < laneCount) runLane(index);
    });

    // The lanes in order, each checked against the cache the one before it left.
    std::uint64_t queries = 0;
    KivColor lastTransparency = s_.intersection.transparencyColorResult;
    std::int32_t cache = incoming;
    std::int64_t failedAt = -1;
    for (int index = 0; index < laneCount && failedAt < 0; ++index) {
        LightLane& lane = lanes[static_cast<std::size_t>(index)];
        // The lane's own results stand from this position on.
        std::int64_t keepFrom = lane.from;
        if (index > 0 && cache != -1) {
            LightShotLane redo;
            redo.q = st;
            redo.lane.reset(surfaceCount);
            redo.lane.shadowSurfaceIndex = cache;
            const std::int64_t recorded = lane.failedAt >= 0 ? lane.failedAt : lane.to;
            keepFrom = lane.to;
            auto agrees = [&](std::int64_t p, std::int32_t c) {
                if (p >= recorded ||
                    lane.records[static_cast<std::size_t>(p - lane.from)].cacheAfter != c)
                    return false;
                keepFrom = p + 1;
                return true;
            };
            std::int64_t redoLast = -1;
            KivColor redoTransparency = lastTransparency;
            setThreadLightShotLane(&redo);
            const std::int64_t failed = shootRange(redo, lane.from, lane.to, true, nullptr,
                                                   redoLast, redoTransparency, agrees);
            setThreadLightShotLane(nullptr);
            queries += redo.queries;
            st.lightShotRedone += static_cast<std::uint64_t>(
                std::min(keepFrom, failed >= 0 ? failed + 1 : lane.to) - lane.from);
            if (redoLast >= 0) lastTransparency = redoTransparency;
            cache = redo.lane.shadowSurfaceIndex;
            if (failed >= 0) {
                failedAt = failed;
                break;
            }
        }
        const std::int64_t ownEnd = lane.failedAt >= 0 ? lane.failedAt + 1 : lane.to;
        for (std::int64_t p = keepFrom; p < ownEnd; ++p)
            queries += lane.records[static_cast<std::size_t>(p - lane.from)].queries;
        if (lane.lastQueried >= keepFrom) lastTransparency = lane.lastTransparency;
        if (keepFrom < lane.to) cache = lane.state.lane.shadowSurfaceIndex;
        if (lane.failedAt >= keepFrom) failedAt = lane.failedAt;
    }

    // A shoot that raised an error ends the shot there: the points after it keep the values
    // they had.
    std::int64_t end = total;
    if (failedAt >= 0) {
        end = failedAt + 1;
        for (std::int64_t p = end; p < total; ++p) restore(p);
    }

    // What the one-thread shot leaves in the scene's state.
    IntersectionState& vis = s_.intersection;
    vis.advanceRayCounter(queries);
    vis.shadowSurfaceIndex = cache;
    vis.transparencyColorResult = lastTransparency;
    const int lastRun = failedAt >= 0 ? order[static_cast<std::size_t>(failedAt)].run
                                      : static_cast<int>(runs.size()) - 1;
    for (int r = 0; r <= lastRun; ++r) {
        const KivParentSurface& f = s_.surfaces.records[runs[static_cast<std::size_t>(r)].surface];
        st.receiverSurface = runs[static_cast<std::size_t>(r)].surface;
        st.receiverDiffuse = f.getDiffuse();
        st.closeLengthThreshold = closeLength(f.getWInterval(), f.getHInterval());
    }
    const KivVertex& last =
        verts[static_cast<std::size_t>(order[static_cast<std::size_t>(end - 1)].point)];
    st.receiverPoint = last.receivePoint;
    st.receiverNormal = normalise(last.normal);
    return true;
}

}  // namespace kiv
