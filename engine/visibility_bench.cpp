// Visibility queries per second and grid build time on a room with a 24 x 24 grid of boxes
// (3462 polygons, a fifth of the boxes transparent), and the survey pass's pairs of queries on
// that room and on a small one.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/intersection.h"
#include "engine/visibility_test_scene.h"
#include "engine/voxel_grid.h"

namespace {

using kiv::IntersectionState;
using kiv::QueryState;
using kiv::VoxelGrid;
using kiv::testing::TestScene;

struct World {
    TestScene scene;
    VoxelGrid grid;
    IntersectionState state;
    std::vector<int> owner;  // surface of each sample point

    // count x count boxes; with surveyEvery, every such surface carries the survey flag.
    explicit World(int count = 24, int surveyEvery = 0) : scene(kiv::testing::boxesInARoom(count)) {
        if (surveyEvery > 0)
            for (std::size_t j = 0; j < scene.surfaces.size(); ++j)
                if (j % static_cast<std::size_t>(surveyEvery) == 1) scene.surfaces[j].flags |= kSurfaceSurvey;
        scene.build(grid);
        scene.prepare(grid, state);
        owner.resize(scene.vertices.size());
        for (int s = 0; s < static_cast<int>(scene.surfaces.size()); ++s) {
            const KivParentSurface& f = scene.surfaces[s];
            for (int v = 0; v < f.width * f.height; ++v) owner[f.vertArrayIndex + v] = s;
        }
    }
    void describe(benchmark::State& st) const {
        st.counters["polygons"] = static_cast<double>(scene.surfaces.size());
        st.counters["samplePoints"] = static_cast<double>(scene.vertices.size());
        st.counters["cells"] = grid.cellCount();
    }
};

World& world() {
    static World w;
    return w;
}

struct Ray {
    KivPoint from, to;
    KivVector travel;
    int receiver, shooter;
};

// Random pairs of sample points on different surfaces, and random light directions.
std::vector<Ray> randomRays(const World& w, int n) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(w.scene.vertices.size()) - 1);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<Ray> rays;
    while (static_cast<int>(rays.size()) < n) {
        const int a = pick(rng), b = pick(rng);
        if (w.owner[a] == w.owner[b]) continue;
        rays.push_back({w.scene.vertices[a].receivePoint, w.scene.vertices[b].shootPoint,
                        kiv::normalise(KivVector(unit(rng), unit(rng), unit(rng))), w.owner[a],
                        w.owner[b]});
    }
    return rays;
}

// Aims a point-to-point query along a ray.
void aim(QueryState& q, const Ray& r) {
    q.receiverPoint = r.from;
    q.receiverSurface = r.receiver;
    q.shooterPosition = r.to;
    q.shooterIndex = r.shooter;
}

void BM_PointToPointRandom(benchmark::State& st) {
    World& w = world();
    const std::vector<Ray> rays = randomRays(w, 1 << 14);
    QueryState q;
    q.shootType = 2;
    q.shooterType = 9;
    std::size_t i = 0;
    for (auto _ : st) {
        aim(q, rays[i++ & (rays.size() - 1)]);
        benchmark::DoNotOptimize(w.state.judgePointToPoint(w.grid, q));
    }
    st.SetItemsProcessed(st.iterations());
    w.describe(st);
}
BENCHMARK(BM_PointToPointRandom);

// As a shooting surface point does: one shooter, every sample point of the scene in order,
// so consecutive rays are coherent and the shadow cache helps.
void BM_PointToPointFromOneShooter(benchmark::State& st) {
    World& w = world();
    const int ceiling = 5;  // the room's top face
    const KivParentSurface& c = w.scene.surfaces[ceiling];
    QueryState q;
    q.shootType = 2;
    q.shooterType = 9;
    q.shooterIndex = ceiling;
    q.shooterPosition =
        w.scene.vertices[c.vertArrayIndex + c.width * c.height / 2 + c.width / 3].shootPoint;
    const int n = static_cast<int>(w.scene.vertices.size());
    int v = 0;
    for (auto _ : st) {
        q.receiverPoint = w.scene.vertices[v].receivePoint;
        q.receiverSurface = w.owner[v];
        benchmark::DoNotOptimize(w.state.judgePointToPoint(w.grid, q));
        if (++v == n) v = 0;
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PointToPointFromOneShooter);

void BM_DirectionalRandom(benchmark::State& st) {
    World& w = world();
    const std::vector<Ray> rays = randomRays(w, 1 << 14);
    QueryState q;
    q.shootType = 1;
    q.shooterType = 6;
    std::size_t i = 0;
    for (auto _ : st) {
        const Ray& r = rays[i++ & (rays.size() - 1)];
        q.receiverPoint = r.from;
        q.receiverSurface = r.receiver;
        q.shooterDirection = r.travel;
        benchmark::DoNotOptimize(w.state.judgeDirectional(w.grid, q));
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_DirectionalRandom);

// As a directional light does: one direction, every sample point in order.
void BM_DirectionalOneLight(benchmark::State& st) {
    World& w = world();
    QueryState q;
    q.shootType = 1;
    q.shooterType = 6;
    q.shooterDirection = kiv::normalise(KivVector(0.3f, 0.2f, -1.0f));
    const int n = static_cast<int>(w.scene.vertices.size());
    int v = 0;
    for (auto _ : st) {
        q.receiverPoint = w.scene.vertices[v].receivePoint;
        q.receiverSurface = w.owner[v];
        benchmark::DoNotOptimize(w.state.judgeDirectional(w.grid, q));
        if (++v == n) v = 0;
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_DirectionalOneLight);

// A room of few boxes (60 polygons: the grid keeps its cell lists as bit sets too), every
// third surface a survey surface, or the large room; pairs of random sample points.
World& surveyWorld(int count) {
    static World small(3, 3), large(24, 3);
    return count <= 3 ? small : large;
}

// A query of the survey pass: a survey surface's point shooting at the scene.
QueryState surveyQuery() {
    QueryState q;
    q.shootType = 2;
    q.shooterType = 9;
    return q;
}

// The survey pass's pair of queries (survey surfaces only, then every other one when those
// let the pair through) as one walk, and as the two queries it stands for.
// Survey-pass pairs over random rays of the survey world, each judged by judge(world, query,
// mask of the survey surfaces).
template <class Judge>
void runSplitPairs(benchmark::State& st, Judge&& judge) {
    World& w = surveyWorld(static_cast<int>(st.range(0)));
    const std::vector<Ray> rays = randomRays(w, 1 << 14);
    QueryState q = surveyQuery();
    const unsigned char mask = static_cast<unsigned char>(kSurfaceSurvey);
    std::size_t i = 0;
    for (auto _ : st) {
        aim(q, rays[i++ & (rays.size() - 1)]);
        benchmark::DoNotOptimize(judge(w, q, mask));
    }
    st.SetItemsProcessed(st.iterations());
    w.describe(st);
}

void BM_SplitPair(benchmark::State& st) {
    runSplitPairs(st, [](World& w, const QueryState& q, unsigned char mask) {
        return w.state.judgeSplitPair(w.grid, q, mask, true);
    });
}
BENCHMARK(BM_SplitPair)->Arg(3)->Arg(24);

void BM_SplitPairAsTwoQueries(benchmark::State& st) {
    runSplitPairs(st, [](World& w, const QueryState& q, unsigned char mask) {
        const float first = w.state.judgePointToPoint(w.grid, q, {mask, 1});
        return first != kiv::kRayBlocked ? w.state.judgePointToPoint(w.grid, q, {mask, 0}) : first;
    });
}
BENCHMARK(BM_SplitPairAsTwoQueries)->Arg(3)->Arg(24);

// Sizing, bounding faces, cell fill and packing the surfaces for the queries.
void BM_BuildGrid(benchmark::State& st) {
    World& w = world();
    VoxelGrid grid;
    IntersectionState state;
    for (auto _ : st) {
        w.scene.build(grid);
        w.scene.prepare(grid, state);
        benchmark::DoNotOptimize(grid.cellCount());
    }
    st.counters["cells"] = grid.cellCount();
    st.counters["blockStep"] = grid.blockStep();
    w.describe(st);
}
BENCHMARK(BM_BuildGrid)->Unit(benchmark::kMillisecond);

}  // namespace
