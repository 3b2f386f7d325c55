#include "maya/exporter/irradiance_map.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <fstream>
#include <thread>
#include <vector>

namespace kiv {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 2.0f * kPi;

float longitude(int column, int width) {
    return static_cast<float>(column) / static_cast<float>(width) * kTwoPi;
}

bool hasPixels(const KivHDRI& image) {
    return image.width > 0 && image.height > 0 && image.components > 0 && image.data &&
           image.floatCount() >= std::size_t{image.width} * image.height * image.components;
}

}  // namespace

float irradianceLatitude(int row, int height) {
    if (height <= 1) return 0.0f;
    return (static_cast<float>(row) / static_cast<float>(height - 1) - 0.5f) * kPi;
}

int irradianceColumnStep(float sinTheta, int width) {
    const auto columns = static_cast<int>(std::fabs(sinTheta) * static_cast<float>(width));
    const int step = static_cast<std::uint16_t>(columns);
    return step < 1 ? 1 : step;
}

long long irradianceSampleCount(int width, int height) {
    long long count = 0;
    for (int k = 0; k < height; ++k) {
        const int step = irradianceColumnStep(std::sin(irradianceLatitude(k, height)), width);
        count += (width + step - 1) / step;
    }
    return count;
}

void computeIrradiancePlain(const KivHDRI& source, KivHDRI& irradiance) {
    const int w = source.width;
    const int h = source.height;
    const int n = source.components;
    irradiance.alloc(source.width, source.height, source.components);
    if (!hasPixels(source)) return;

    std::vector<float> acc(static_cast<std::size_t>(n));
    for (int i = 0; i < h; ++i) {
        const float thetaI = irradianceLatitude(i, h);
        const float sinI = std::sin(thetaI);
        const float cosI = std::cos(thetaI);
        for (int j = 0; j < w; ++j) {
            const float phiJ = longitude(j, w);
            const float dx = std::sin(phiJ) * cosI;
            const float dy = sinI;
            const float dz = std::cos(phiJ) * cosI;
            std::fill(acc.begin(), acc.end(), 0.0f);
            long long count = 0;
            for (int k = 0; k < h; ++k) {
                const float thetaK = irradianceLatitude(k, h);
                const float sinK = std::sin(thetaK);
                const float cosK = std::cos(thetaK);
                const int step = irradianceColumnStep(sinK, w);
                for (int m = 0; m < w; m += step) {
                    const float phiM = longitude(m, w);
                    const float ex = std::sin(phiM) * cosK;
                    const float ey = sinK;
                    const float ez = std::cos(phiM) * cosK;
                    float weight = ex * dx + ey * dy + ez * dz;
                    if (weight < 0.0f) weight = 0.0f;
                    const float* texel = source.data + (std::size_t(k) * w + m) * n;
                    for (int c = 0; c < n; ++c) acc[c] += weight * texel[c];
                    ++count;
                }
            }
            float* out = irradiance.data + (std::size_t(i) * w + j) * n;
            for (int c = 0; c < n; ++c) out[c] = kTwoPi * acc[c] / static_cast<float>(count);
        }
    }
}

namespace {

// Per-image tables shared by all output rows.
struct SphereTables {
    std::vector<float> sinPhi, cosPhi;      // per column
    std::vector<float> sinTheta, cosTheta;  // per row
    std::vector<int> step;                  // per row
    float count = 0.0f;
};

// Adds one source sample to every pixel of an output row. The weight of pixel j is formed as
// the plain summation forms it, ((ex dx + ey dy) + ez dz) clamped at 0, so that each pixel sees
// the same additions in the same order.
void addSampleToRow(float ex, float eyDy, float ez, const float* __restrict dx,
                    const float* __restrict dz, float* __restrict weight, int w) {
    for (int j = 0; j < w; ++j) {
        const float t = ex * dx[j] + eyDy + ez * dz[j];
        weight[j] = t < 0.0f ? 0.0f : t;
    }
}

void accumulateRgb(const float* __restrict weight, const float* texel, float* __restrict r,
                   float* __restrict g, float* __restrict b, int w) {
    const float sr = texel[0];
    const float sg = texel[1];
    const float sb = texel[2];
    for (int j = 0; j < w; ++j) {
        r[j] += weight[j] * sr;
        g[j] += weight[j] * sg;
        b[j] += weight[j] * sb;
    }
}

void accumulateChannel(const float* __restrict weight, float value, float* __restrict acc,
                       int w) {
    for (int j = 0; j < w; ++j) acc[j] += weight[j] * value;
}

void computeRow(const KivHDRI& source, const SphereTables& t, int i, float* dx, float* dz,
                float* weight, float* acc, KivHDRI& irradiance) {
    const int w = source.width;
    const int h = source.height;
    const int n = source.components;
    const float cosI = t.cosTheta[i];
    const float dy = t.sinTheta[i];
    for (int j = 0; j < w; ++j) {
        dx[j] = t.sinPhi[j] * cosI;
        dz[j] = t.cosPhi[j] * cosI;
    }
    std::fill(acc, acc + std::size_t(n) * w, 0.0f);
    for (int k = 0; k < h; ++k) {
        const float ey = t.sinTheta[k];
        const float cosK = t.cosTheta[k];
        const float eyDy = ey * dy;
        const float* row = source.data + std::size_t(k) * w * n;
        for (int m = 0; m < w; m += t.step[k]) {
            addSampleToRow(t.sinPhi[m] * cosK, eyDy, t.cosPhi[m] * cosK, dx, dz, weight, w);
            const float* texel = row + std::size_t(m) * n;
            if (n == 3) {
                accumulateRgb(weight, texel, acc, acc + w, acc + 2 * w, w);
            } else {
                for (int c = 0; c < n; ++c) accumulateChannel(weight, texel[c], acc + c * w, w);
            }
        }
    }
    float* out = irradiance.data + std::size_t(i) * w * n;
    for (int j = 0; j < w; ++j) {
        for (int c = 0; c < n; ++c) out[j * n + c] = kTwoPi * acc[c * w + j] / t.count;
    }
}

}  // namespace

void computeIrradiance(const KivHDRI& source, KivHDRI& irradiance, unsigned threads) {
    const int w = source.width;
    const int h = source.height;
    const int n = source.components;
    irradiance.alloc(source.width, source.height, source.components);
    if (!hasPixels(source)) return;

    SphereTables tables;
    tables.sinPhi.resize(w);
    tables.cosPhi.resize(w);
    for (int j = 0; j < w; ++j) {
        const float phi = longitude(j, w);
        tables.sinPhi[j] = std::sin(phi);
        tables.cosPhi[j] = std::cos(phi);
    }
    tables.sinTheta.resize(h);
    tables.cosTheta.resize(h);
    tables.step.resize(h);
    long long count = 0;
    for (int k = 0; k < h; ++k) {
        const float theta = irradianceLatitude(k, h);
        tables.sinTheta[k] = std::sin(theta);
        tables.cosTheta[k] = std::cos(theta);
        tables.step[k] = irradianceColumnStep(tables.sinTheta[k], w);
        count += (w + tables.step[k] - 1) / tables.step[k];
    }
    tables.count = static_cast<float>(count);

    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = std::min<unsigned>(threads, static_cast<unsigned>(h));
    std::atomic<int> nextRow{0};
    auto work = [&] {
        std::vector<float> buffers(std::size_t(3 + n) * w);
        float* dx = buffers.data();
        float* dz = dx + w;
        float* weight = dz + w;
        float* acc = weight + w;
        for (int i = nextRow++; i < h; i = nextRow++) {
            computeRow(source, tables, i, dx, dz, weight, acc, irradiance);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: the threads running share the rows
        }
    }
    work();
    for (std::thread& thread : pool) thread.join();
}

bool generateIrradianceMap(const std::string& sourcePath, const std::string& destinationPath) {
    KivHDRI source;
    {
        std::ifstream in(sourcePath, std::ios::binary);
        if (!in) return false;
        in >> source;
        if (in.bad() || in.fail()) return false;
    }
    if (!hasPixels(source)) return false;

    KivHDRI irradiance;
    computeIrradiance(source, irradiance);
    std::ofstream out(destinationPath, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << irradiance;
    out.close();
    return !out.fail();
}

}  // namespace kiv
