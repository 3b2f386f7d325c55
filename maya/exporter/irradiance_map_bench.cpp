// Irradiance map of a 1024 x 512 environment: the fast path (all cores) against the plain
// summation. Run: build/maya/exporter/kiv_exporter_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <random>

#include "maya/exporter/irradiance_map.h"

namespace {

KivHDRI environment(int width, int height) {
    KivHDRI image;
    image.alloc(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 3);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(0.0f, 8.0f);
    for (std::size_t i = 0; i < image.floatCount(); ++i) image.data[i] = value(random);
    return image;
}

void BM_IrradianceFast(benchmark::State& state) {
    const KivHDRI source = environment(static_cast<int>(state.range(0)),
                                       static_cast<int>(state.range(1)));
    for (auto _ : state) {
        KivHDRI out;
        kiv::computeIrradiance(source, out);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_IrradianceFast)->Args({256, 128})->Args({1024, 512})->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(1);

void BM_IrradiancePlain(benchmark::State& state) {
    const KivHDRI source = environment(static_cast<int>(state.range(0)),
                                       static_cast<int>(state.range(1)));
    for (auto _ : state) {
        KivHDRI out;
        kiv::computeIrradiancePlain(source, out);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_IrradiancePlain)->Args({256, 128})->Args({1024, 512})->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(1);

}  // namespace
