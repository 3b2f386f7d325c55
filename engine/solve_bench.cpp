// Whole solutions, lit by one point light: the closed box of about 550 mm with two blocks at
// about 2k, 8k and 32k sample points, and a closed room of 4 x 4 x 3 m at 0.2 m and 0.1 m
// spacing, each on 1 and 2 threads. Reports seconds per solve, the shots made, the
// shooter-receiver pairs examined per second (every pair of a surface shot, visibility
// queries included) and the threads used.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "engine/api/radiosity_api.h"
#include "engine/solve_test_scene.h"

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
// thousandths of a metre (room), threads, shot limit (0: until converged).
void solve(benchmark::State& state) {
    const bool room = state.range(0) == 1;
    const float interval = static_cast<float>(state.range(1)) * (room ? 0.001f : 0.1f);
    const int threads = static_cast<int>(state.range(2));
    const int maxShots = static_cast<int>(state.range(3));
    double pairs = 0.0, shots = 0.0, seconds = 0.0;
    int points = 0;
    KivRadiosity_SetThreadCount(threads);
    for (auto _ : state) {
        state.PauseTiming();
        SceneFixture f;
        if (room)
            closedRoom(f, interval);
        else
            cornell(f, interval);
        if (maxShots > 0) f->solverParameters.maxShootCount = maxShots;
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
}

BENCHMARK(solve)
    ->ArgNames({"room", "spacing", "threads", "shots"})
    ->Args({0, 300, 1, 0})
    ->Args({0, 300, 2, 0})
    ->Args({0, 150, 1, 6})
    ->Args({0, 150, 2, 6})
    ->Args({0, 75, 1, 2})
    ->Args({0, 75, 2, 2})
    ->Args({1, 200, 1, 0})
    ->Args({1, 200, 2, 0})
    ->Args({1, 100, 1, 0})
    ->Args({1, 100, 2, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
