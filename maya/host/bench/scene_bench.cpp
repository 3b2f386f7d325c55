// Scene building at scale: polyCube in a loop and importing many small meshes. Both must grow
// linearly with the number of meshes (node lookups by name and set membership are indexed).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/scene.h"
#include "import/import.h"
#include "mel/mel.h"

namespace {

void polyCubes(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        kivhost::Scene::get().clear();
        state.ResumeTiming();
        kivhost::mel::Value result;
        std::string error;
        if (!kivhost::mel::execute("for ($i = 0; $i < " + std::to_string(count) + "; ++$i) polyCube;", result, error))
            state.SkipWithError(error.c_str());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(polyCubes)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// An OBJ file of count objects of one triangle each.
std::string triangleFile(int count)
{
    const auto path = std::filesystem::temp_directory_path() /
                      ("kiv_host_bench_" + std::to_string(getpid()) + "_" + std::to_string(count) + ".obj");
    std::ofstream out(path);
    for (int k = 0; k < count; ++k)
        out << "o tri" << k << "\nv " << k << " 0 0\nv " << k + 1 << " 0 0\nv " << k << " 1 0\nf -3 -2 -1\n";
    return path.string();
}

void importTriangles(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::string file = triangleFile(count);
    for (auto _ : state) {
        state.PauseTiming();
        kivhost::Scene::get().clear();
        state.ResumeTiming();
        std::string error;
        std::ostringstream warnings;
        if (!kivhost::importSceneFile(file, error, warnings)) state.SkipWithError(error.c_str());
    }
    std::filesystem::remove(file);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(importTriangles)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
