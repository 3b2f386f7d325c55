// Whole KivBatch runs of the bundled examples and of the closed room (4 x 4 x 3 m, one point
// lamp, at 0.2 m and 0.1 m between sample points), on 1 and 2 threads: the script is read,
// solved and the result file written, as the program does. Reports seconds per run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "batch/batch_run.h"
#include "engine/api/radiosity_api.h"

namespace {

const std::string kSource = KIV_SOURCE_DIR;

// Arguments: scene (0 Cornell box example, 1 window room example, 2 closed room at 0.2 m,
// 3 at 0.1 m), threads.
void batchRun(benchmark::State& state) {
    static const char* const scripts[] = {"examples/cornell_box.kvb", "examples/window_room.kvb",
                                          "tests/data/solve/closed_room_0.2.kvb",
                                          "tests/data/solve/closed_room_0.1.kvb"};
    const int scene = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    // A scratch directory with the example files beside it, as the scripts expect.
    char pattern[] = "/tmp/kiv_batch_bench_XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    if (dir == nullptr) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const std::string run = std::string(dir) + "/run";
    const std::string setup = "mkdir -p '" + run + "' && ln -sfn '" + kSource + "/examples' '" +
                              dir + "/examples'";
    if (std::system(setup.c_str()) != 0 || ::chdir(run.c_str()) != 0) {
        state.SkipWithError("no scratch directory");
        return;
    }
    kiv::batch::BatchOptions options;
    options.scriptPath = kSource + "/" + scripts[scene];
    options.resultPath = run + "/result.kve";
    KivRadiosity_SetThreadCount(threads);
    double seconds = 0.0;
    int status = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        status = kiv::batch::runBatch(options);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    KivRadiosity_SetThreadCount(1);
    if (::chdir("/") != 0) status = -1;
    const std::string cleanup = std::string("rm -rf '") + dir + "'";
    if (std::system(cleanup.c_str()) != 0) status = -1;
    if (status != 0) state.SkipWithError("the run failed");
    state.counters["s_per_run"] = seconds / static_cast<double>(state.iterations());
    state.counters["threads"] = threads;
}

BENCHMARK(batchRun)
    ->ArgNames({"scene", "threads"})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({2, 1})
    ->Args({2, 2})
    ->Args({3, 1})
    ->Args({3, 2})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
