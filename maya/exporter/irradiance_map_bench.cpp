// Irradiance maps: the O(W H^2) windowed sums at export sizes, on one thread and on every core,
// and the direct O(W^2 H^2) sum at a small size for scale.
//   build/maya/exporter/kiv_exporter_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <random>

#include "maya/exporter/irradiance_map.h"

namespace {

// A random sky with a bright sun of a few pixels: the windowed sums do the same work for any
// content, the sun only makes the numbers realistic.
KivHDRI environment(int width, int height) {
    KivHDRI image;
    image.alloc(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 3);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(0.0f, 8.0f);
    for (std::size_t i = 0; i < image.floatCount(); ++i) image.data[i] = value(random);
    for (int i = height / 3; i < height / 3 + 3; ++i) {
        for (int j = width / 5; j < width / 5 + 3; ++j) {
            for (int c = 0; c < 3; ++c) image.data[(std::size_t(i) * width + j) * 3 + c] = 5.0e4f;
        }
    }
    return image;
}

// Arguments: width, height, threads (0: every core).
void BM_Irradiance(benchmark::State& state) {
    const KivHDRI source = environment(static_cast<int>(state.range(0)),
                                       static_cast<int>(state.range(1)));
    for (auto _ : state) {
        KivHDRI out;
        kiv::computeIrradiance(source, out, static_cast<unsigned>(state.range(2)));
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_Irradiance)
    ->Args({256, 128, 1})
    ->Args({1024, 512, 1})
    ->Args({1024, 512, 0})
    ->Args({2048, 1024, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_IrradianceDirect(benchmark::State& state) {
    const KivHDRI source = environment(static_cast<int>(state.range(0)),
                                       static_cast<int>(state.range(1)));
    for (auto _ : state) {
        KivHDRI out;
        kiv::computeIrradianceDirect(source, out);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_IrradianceDirect)->Args({64, 32})->Unit(benchmark::kMillisecond);

}  // namespace
