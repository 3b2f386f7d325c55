// Whole solutions, lit by one point light: the closed box of about 550 mm with two blocks at
// about 2k, 8k and 32k sample points, and a closed room of 4 x 4 x 3 m at 0.2 m and 0.1 m
// spacing, each on 1 and 2 threads. Reports seconds per solve, the shots made, the
// shooter-receiver pairs examined per second (every pair of a surface shot, visibility
// queries included), the threads used and the bytes per sample point (the point records and
// the surface shot's packed copies). The pair kernel alone: pairs per second of a free run
// (no visibility to judge) on each instruction set, on one and on two threads, with the disk
// and with the exact form factor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "engine/api/radiosity_api.h"
#include "engine/pair_kernel.h"
#include "engine/solve_test_scene.h"
#include "engine/worker_pool.h"

namespace {

using kiv::testing::SceneFixture;
using kiv::testing::TestPointLight;

// Six grey quads facing into a 4 x 4 x 3 m room (z up), a 1000 W lamp at (2, 2, 2.5).
void closedRoom(SceneFixture& f, float interval) {
    const float X = 4.0f, Y = 4.0f, Z = 3.0f;
    const KivPoint c = KivPoint::make(2.0f, 2.0f, 1.5f);
    const KivColor grey(0.5f, 0.5f, 0.5f);
    f.quad({0, 0, 0}, {X, 0, 0}, {0, Y, 0}, c, interval, grey);
    f.quad({0, 0, Z}, {X, 0, Z}, {0, Y, Z}, c, interval, grey);
    f.quad({0, 0, 0}, {X, 0, 0}, {0, 0, Z}, c, interval, grey);
    f.quad({0, Y, 0}, {X, Y, 0}, {0, Y, Z}, c, interval, grey);
    f.quad({0, 0, 0}, {0, Y, 0}, {0, 0, Z}, c, interval, grey);
    f.quad({X, 0, 0}, {X, Y, 0}, {X, 0, Z}, c, interval, grey);
    f->lights.instanciate(new TestPointLight(KivColor(1000.0f, 1000.0f, 1000.0f), {2, 2, 2.5f}));
    f->solverParameters.maxShootCount = 2000;
    f->solverParameters.convergence = 0.99f;
}

void cornell(SceneFixture& f, float interval) {
    f.cornellBox(interval);
    f->lights.instanciate(new TestPointLight(KivColor(1e6f, 1e6f, 1e6f), {275, 540, 275}));
    f->solverParameters.maxShootCount = 2000;
    f->solverParameters.convergence = 0.95f;
}

// Arguments: scene (0 box, 1 room), sample spacing in tenths of a millimetre (box) or
// thousandths of a metre (room), threads, shot limit (0: until converged), form factor (0
// disk, 1 the exact one of the sample cells).
void solve(benchmark::State& state) {
    const bool room = state.range(0) == 1;
    const float interval = static_cast<float>(state.range(1)) * (room ? 0.001f : 0.1f);
    const int threads = static_cast<int>(state.range(2));
    const int maxShots = static_cast<int>(state.range(3));
    const int formFactor = static_cast<int>(state.range(4));
    double pairs = 0.0, shots = 0.0, seconds = 0.0;
    int points = 0;
    double bytes = 0.0;
    KivRadiosity_SetThreadCount(threads);
    for (auto _ : state) {
        state.PauseTiming();
        SceneFixture f;
        if (room)
            closedRoom(f, interval);
        else
            cornell(f, interval);
        if (maxShots > 0) f->solverParameters.maxShootCount = maxShots;
        KivRadiosity_SetFormFactorMode(formFactor);
        kiv::SolutionDriver driver(*f);
        driver.initialize();
        points = static_cast<int>(f->vertices.direct.size());
        std::snprintf(f->currentDir, sizeof f->currentDir, "%s", "/tmp/");
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        driver.doSolution();
        const auto t1 = std::chrono::steady_clock::now();
        state.PauseTiming();
        seconds += std::chrono::duration<double>(t1 - t0).count();
        pairs += static_cast<double>(f->shooting.pairCount);
        bytes = static_cast<double>(f->vertices.direct.capacity() * sizeof(KivVertex) +
                                    f->vertices.indirect.capacity() * sizeof(KivIndirectVertex) +
                                    f->shooting.scratch.bytes());
        shots += static_cast<double>(f->solution.iterationCount);
        state.ResumeTiming();
    }
    KivRadiosity_SetThreadCount(1);
    const double n = static_cast<double>(state.iterations());
    state.counters["points"] = points;
    state.counters["shots"] = shots / n;
    state.counters["s_per_solve"] = seconds / n;
    state.counters["pairs_per_s"] = pairs / seconds;
    state.counters["threads"] = threads;
    state.counters["bytes_per_point"] = points > 0 ? bytes / points : 0.0;
}

BENCHMARK(solve)
    ->ArgNames({"room", "spacing", "threads", "shots", "exact"})
    ->Args({0, 300, 1, 0, 0})
    ->Args({0, 300, 2, 0, 0})
    ->Args({0, 150, 1, 6, 0})
    ->Args({0, 150, 2, 6, 0})
    ->Args({0, 75, 1, 2, 0})
    ->Args({0, 75, 2, 2, 0})
    ->Args({1, 200, 1, 0, 0})
    ->Args({1, 200, 2, 0, 0})
    ->Args({1, 100, 1, 0, 0})
    ->Args({1, 100, 2, 0, 0})
    ->Args({1, 200, 1, 0, 1})
    ->Args({1, 100, 1, 0, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// The pair kernel on a free run: a wall of receiving points (side x side) facing a shooting
// surface, every shooting point of a side x side grid against every receiving point, like
// the surface shots of the closed room. Arguments: instruction set (0 SSE2, 1 AVX2),
// threads (each takes its share of the receiving points, as the lanes of a shot do), form
// factor (0 disk, 1 the exact one of each shooting point's square cell).
void pairKernel(benchmark::State& state) {
    const kiv::PairIsa isa = state.range(0) == 1 ? kiv::PairIsa::kAvx2 : kiv::PairIsa::kSse2;
    const int threads = static_cast<int>(state.range(1));
    const bool exact = state.range(2) == 1;
    if (!kiv::pairIsaAvailable(isa)) {
        state.SkipWithError("instruction set not available");
        return;
    }
    const kiv::PairIsa before = kiv::selectedPairIsa();
    kiv::selectPairKernel(isa);
    const kiv::PairKernel& kernel = kiv::pairKernel();
    constexpr int side = 64, n = side * side, shooters = 16 * 16;
    const std::size_t size = n + kiv::kPairPad;
    std::vector<float> qx(size), qy(size), qz(size), nx(size), ny(size), nz(size), inside(size, 1.0f);
    std::vector<float> c[3], r[3], u[3], R[3];
    for (int a = 0; a < 3; ++a) {
        c[a].assign(size, 0.0f);
        r[a].assign(size, 0.0f);
        u[a].assign(size, 0.0f);
        R[a].assign(size, 0.5f);
    }
    std::vector<unsigned char> flags(size);
    for (int k = 0; k < n; ++k) {
        qx[k] = 4.0f * static_cast<float>(k % side) / side;
        qy[k] = 3.0f;
        qz[k] = 3.0f * static_cast<float>(k / side) / side;
        ny[k] = -1.0f;
    }
    const kiv::PairPoints pts{qx.data(), qy.data(), qz.data(), nx.data(), ny.data(), nz.data(),
                              inside.data()};
    const kiv::PairEnergies e{c[0].data(), c[1].data(), c[2].data(), flags.data(), r[0].data(),
                              r[1].data(), r[2].data(), u[0].data(), u[1].data(), u[2].data(),
                              nullptr, nullptr, nullptr, R[0].data(), R[1].data(), R[2].data()};
    auto share = [&](int lane) {
        const int from = n * lane / threads, to = n * (lane + 1) / threads;
        for (int sk = 0; sk < shooters; ++sk) {
            kiv::PairShooter s{{4.0f * static_cast<float>(sk % 16) / 16.0f, 0.0f,
                                3.0f * static_cast<float>(sk / 16) / 16.0f},
                               0.0625f,
                               {0.0f, 1.0f, 0.0f},
                               {1.0f, 1.0f, 1.0f}};
            if (exact) {
                const float cu[4] = {-0.125f, 0.125f, 0.125f, -0.125f};
                const float cv[4] = {-0.125f, -0.125f, 0.125f, 0.125f};
                for (int c = 0; c < 4; ++c) {
                    s.cell[c][0] = s.P[0] + cu[c];
                    s.cell[c][1] = 0.0f;
                    s.cell[c][2] = s.P[2] + cv[c];
                }
                s.cellCorners = 4;
            }
            benchmark::DoNotOptimize(kernel.freeRun(pts, s, e, 0.1f, from, to));
        }
    };
    // The threads wait between runs as those of the solver's shots do, rather than being
    // started for every run.
    kiv::WorkerPool pool(threads);
    const std::function<void(int)> job = share;
    for (auto _ : state) {
        if (threads > 1)
            pool.run(job);
        else
            share(0);
    }
    kiv::selectPairKernel(before);
    state.counters["pairs_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * n * shooters, benchmark::Counter::kIsRate);
    state.counters["threads"] = threads;
    state.SetLabel(kernel.name);
}

BENCHMARK(pairKernel)
    ->ArgNames({"avx2", "threads", "exact"})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Args({0, 2, 0})
    ->Args({1, 2, 0})
    ->Args({0, 1, 1})
    ->Args({1, 1, 1})
    ->UseRealTime();

// The throughput the solver's surface shots reach against a plain model of their pair loop:
// single-threaded scalar code, one pair at a time, the disk form factor always through its arc
// functions, no visibility at all. The model shoots every point of one wall of the closed room
// at 0.1 m at every point of the other walls, wall after wall, until it has made as many pairs
// as the whole solve examines; model_s is its time for them and ratio the solve's time (on
// the given number of threads) over the model's.
void scalarModel(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    KivRadiosity_SetThreadCount(threads);
    double solverSeconds = 0.0, solverPairs = 0.0;
    {
        SceneFixture f;
        closedRoom(f, 0.1f);
        KivRadiosity_SetFormFactorMode(0);
        kiv::SolutionDriver driver(*f);
        driver.initialize();
        std::snprintf(f->currentDir, sizeof f->currentDir, "%s", "/tmp/");
        const auto t0 = std::chrono::steady_clock::now();
        driver.doSolution();
        solverSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        solverPairs = static_cast<double>(f->shooting.pairCount);
    }
    KivRadiosity_SetThreadCount(1);
    struct Point {
        float p[3], n[3], area;
        int wall;
        float received[3], unshot[3];
    };
    std::vector<Point> points;
    {
        SceneFixture f;
        closedRoom(f, 0.1f);
        kiv::SolutionDriver driver(*f);
        driver.initialize();
        std::vector<KivVector> normals;
        for (const KivVertex& v : f->vertices.direct) {
            if (!(v.inside() > 0.0f)) continue;
            int wall = 0;
            while (wall < static_cast<int>(normals.size()) &&
                   kiv::dot(normals[static_cast<std::size_t>(wall)], v.normal) < 0.99f)
                ++wall;
            if (wall == static_cast<int>(normals.size())) normals.push_back(v.normal);
            points.push_back({{v.receivePoint.x, v.receivePoint.y, v.receivePoint.z},
                              {v.normal.x, v.normal.y, v.normal.z},
                              v.area,
                              wall,
                              {0.0f, 0.0f, 0.0f},
                              {1.0f, 1.0f, 1.0f}});
        }
    }
    const int walls = 6;
    std::vector<double> others(walls, static_cast<double>(points.size()));
    for (const Point& q : points) others[static_cast<std::size_t>(q.wall)] -= 1.0;
    double modelSeconds = 0.0;
    for (auto _ : state) {
        for (Point& q : points) q.received[0] = q.received[1] = q.received[2] = 0.0f;
        double pairs = 0.0;
        const auto t0 = std::chrono::steady_clock::now();
        for (int round = 0; pairs < solverPairs; ++round) {
            const int wall = round % walls;
            for (const Point& s : points) {
                if (s.wall != wall) continue;
                for (Point& q : points) {
                    if (q.wall == wall) continue;
                    const float d[3] = {q.p[0] - s.p[0], q.p[1] - s.p[1], q.p[2] - s.p[2]};
                    const float dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                    const float u[3] = {d[0] / dist, d[1] / dist, d[2] / dist};
                    const float cs = std::clamp(u[0] * s.n[0] + u[1] * s.n[1] + u[2] * s.n[2], 0.0f, 1.0f);
                    const float f0 = cs * s.area / (dist * dist);
                    if (f0 < 1e-10f) continue;
                    const float cr = -(u[0] * q.n[0] + u[1] * q.n[1] + u[2] * q.n[2]);
                    float a, G;
                    kiv::diskFormFactorSize(f0, a, G);
                    const float F = kiv::diskFormFactorArc(std::sqrt(a), G, std::clamp(cr, -1.0f, 1.0f));
                    for (int c = 0; c < 3; ++c) {
                        const float e = F * s.unshot[c];
                        q.received[c] += e;
                        q.unshot[c] += e * 0.5f * kiv::kShootInvPi;
                    }
                }
                pairs += others[static_cast<std::size_t>(wall)];
                if (pairs >= solverPairs) break;
            }
        }
        modelSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(points.data());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["solver_s"] = solverSeconds;
    state.counters["model_s"] = modelSeconds / n;
    state.counters["ratio"] = solverSeconds / (modelSeconds / n);
    state.counters["model_pairs_per_s"] = solverPairs / (modelSeconds / n);
    state.counters["solver_pairs_per_s"] = solverPairs / solverSeconds;
    state.counters["threads"] = threads;
}

BENCHMARK(scalarModel)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
