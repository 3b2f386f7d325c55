#include "maya/exporter/irradiance_map.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

#include "maya/exporter/file_services.h"

namespace kiv {

namespace {

constexpr double kPi = 3.14159265358979323846;

bool hasPixels(const KivHDRI& image) {
    return image.width > 0 && image.height > 0 && image.components > 0 && image.data &&
           image.floatCount() >= std::size_t{image.width} * image.height * image.components;
}

// Sines, cosines and solid angles of the rows and columns, in double precision. The cosine of
// the latitude is computed as sin(pi k / (H - 1)) and set to 0 in the pole rows, instead of a
// rounding residue of either sign. A pixel of an inner row covers (2 pi / W) (pi / (H - 1))
// cos theta; the pole rows, whose cosine is 0, stand for the caps of half a row's height around
// the poles and share their solid angle 2 pi (1 - cos(pi / (2 (H - 1)))).
struct SphereTables {
    std::vector<double> sinTheta, cosTheta, omega;  // per row
    std::vector<double> sinPhi, cosPhi;             // per column

    SphereTables(int w, int h) : sinTheta(h), cosTheta(h), omega(h), sinPhi(w), cosPhi(w) {
        const double rowSpan = h > 1 ? kPi / (h - 1) : kPi;
        for (int k = 0; k < h; ++k) {
            if (h > 1) {
                const double polar = kPi * k / (h - 1);  // 0 at the bottom row, pi at the top
                sinTheta[k] = -std::cos(polar);
                cosTheta[k] = (k == 0 || k == h - 1) ? 0.0 : std::sin(polar);
            } else {
                sinTheta[k] = 0.0;
                cosTheta[k] = 1.0;
            }
            omega[k] = 2.0 * kPi / w * rowSpan * cosTheta[k];
        }
        if (h > 1) {
            const double cap = 2.0 * kPi * (1.0 - std::cos(0.5 * rowSpan));
            omega[0] = omega[h - 1] = cap / w;
        }
        for (int j = 0; j < w; ++j) {
            const double phi = 2.0 * kPi * j / w;
            sinPhi[j] = std::sin(phi);
            cosPhi[j] = std::cos(phi);
        }
    }
};

}  // namespace

void computeIrradianceDirect(const KivHDRI& source, KivHDRI& irradiance) {
    const int w = source.width;
    const int h = source.height;
    const int n = source.components;
    irradiance.alloc(source.width, source.height, source.components);
    if (!hasPixels(source)) return;

    // Texels that are black in every channel add nothing; leaving them out lets sparse
    // environments (a sun on black) be summed directly at larger sizes.
    const SphereTables t(w, h);
    struct Texel {
        double x, y, z, omega;
        const float* value;
    };
    std::vector<Texel> texels;
    for (int k = 0; k < h; ++k) {
        for (int m = 0; m < w; ++m) {
            const float* value = source.data + (std::size_t(k) * w + m) * n;
            if (std::all_of(value, value + n, [](float v) { return v == 0.0f; })) continue;
            texels.push_back({t.sinPhi[m] * t.cosTheta[k], t.sinTheta[k],
                              t.cosPhi[m] * t.cosTheta[k], t.omega[k], value});
        }
    }
    std::vector<double> acc(static_cast<std::size_t>(n));
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            const double dx = t.sinPhi[j] * t.cosTheta[i];
            const double dy = t.sinTheta[i];
            const double dz = t.cosPhi[j] * t.cosTheta[i];
            std::fill(acc.begin(), acc.end(), 0.0);
            for (const Texel& e : texels) {
                const double cosine = e.x * dx + e.y * dy + e.z * dz;
                if (cosine <= 0.0) continue;
                for (int c = 0; c < n; ++c) acc[c] += cosine * e.omega * e.value[c];
            }
            float* out = irradiance.data + (std::size_t(i) * w + j) * n;
            for (int c = 0; c < n; ++c) out[c] = static_cast<float>(acc[c]);
        }
    }
}

namespace {

// Which columns of a source row weigh for an output pixel: with a = sin(theta_i) sin(theta_k)
// and b = cos(theta_i) cos(theta_k), the cosine to a column d columns away is
// a + b cos(2 pi d / W). It is positive for no column, for every column, or for the columns at
// most `radius` away.
struct Window {
    enum Kind { kEmpty, kFull, kPartial } kind;
    int radius;
};

Window windowOf(double a, double b, int w) {
    if (b <= 0.0) return {a > 0.0 ? Window::kFull : Window::kEmpty, 0};
    const double limit = -a / b;  // cos(2 pi d / W) must exceed this
    if (limit >= 1.0) return {Window::kEmpty, 0};
    if (limit < -1.0) return {Window::kFull, 0};
    // The largest d with 2 pi d / W < acos(limit); columns at the edge weigh about 0, so the
    // rounding of acos cannot change the sum beyond rounding.
    const int radius = static_cast<int>(std::ceil(std::acos(limit) * w / (2.0 * kPi))) - 1;
    if (2 * radius + 1 >= w) return {Window::kFull, 0};
    return {Window::kPartial, std::max(radius, 0)};
}

// The sums a source row contributes, per channel c and per weight q (0: 1, 1: cos phi,
// 2: sin phi): `prefix` holds 3 n arrays of 2 W + 1 running sums over the row repeated around
// the circle, so that entry u sums the columns from -offset up to u - offset - 1 and any window
// of at most W - 1 columns around a column j in [0, W) is the difference of two entries.
struct RowSums {
    int w = 0;
    int n = 0;
    int offset = 0;
    std::size_t stride = 0;
    std::vector<float> prefix;
    std::vector<double> total;  // 3 n sums over the whole row

    RowSums(int width, int components)
        : w(width), n(components), offset(width / 2), stride(2 * std::size_t(width) + 1),
          prefix(3 * std::size_t(components) * stride), total(3 * std::size_t(components)) {}

    const float* sums(int q, int c) const { return prefix.data() + (q * n + c) * stride; }

    void build(const float* row, const SphereTables& t) {
        if (n == 3) {
            buildChannels<3>(row, t);
        } else {
            buildChannels<0>(row, t);
        }
    }

  private:
    // The 3 n running sums are independent; they advance together so that their additions
    // overlap instead of waiting on one another. `N` fixes the channel count at compile time
    // (0: n), which keeps the sums of RGB images in registers.
    template <int N>
    void buildChannels(const float* row, const SphereTables& t) {
        const int channels = N > 0 ? N : n;
        constexpr int kMax = N > 0 ? 3 * N : 1;
        double fixedRunning[kMax] = {};
        double fixedStart[kMax] = {};
        if (N == 0) running.assign(3 * std::size_t(n), 0.0);
        if (N == 0) rowStart.assign(3 * std::size_t(n), 0.0);
        double* sums = N > 0 ? fixedRunning : running.data();
        double* start = N > 0 ? fixedStart : rowStart.data();
        const std::size_t sumCount = 3 * std::size_t(channels);
        int m = (w - offset) % w;  // the column of entry 0: -offset around the circle
        for (std::size_t u = 0; u < stride; ++u) {
            if (u == std::size_t(offset)) std::copy(sums, sums + sumCount, start);
            const float* texel = row + std::size_t(m) * channels;
            const double cosine = t.cosPhi[m];
            const double sine = t.sinPhi[m];
            for (int c = 0; c < channels; ++c) {
                float* p = prefix.data() + std::size_t(c) * stride + u;
                p[0] = static_cast<float>(sums[c]);
                p[channels * stride] = static_cast<float>(sums[channels + c]);
                p[2 * channels * stride] = static_cast<float>(sums[2 * channels + c]);
                sums[c] += texel[c];
                sums[channels + c] += cosine * texel[c];
                sums[2 * channels + c] += sine * texel[c];
            }
            if (u == std::size_t(offset) + w - 1) {
                for (std::size_t e = 0; e < sumCount; ++e) total[e] = sums[e] - start[e];
            }
            if (++m == w) m = 0;
        }
    }

    std::vector<double> running, rowStart;
};

// acc[j] += coefficient * (sum of the window of `radius` columns around column j).
void addWindowSums(const float* __restrict sums, int offset, int radius, float coefficient,
                   float* __restrict acc, int w) {
    const float* __restrict high = sums + offset + radius + 1;
    const float* __restrict low = sums + offset - radius;
    for (int j = 0; j < w; ++j) acc[j] += coefficient * (high[j] - low[j]);
}

// Output rows [first, last): per row, 3 n accumulators per column for the partial windows
// (their cos phi_j and sin phi_j factors are applied at the end) and 3 n scalars for the rows
// that weigh in full, where the whole-row sums serve every column.
class RowBlock {
  public:
    RowBlock(int w, int n, int maxRows)
        : sums_(w, n), acc_(std::size_t(maxRows) * 3 * n * w), full_(std::size_t(maxRows) * 3 * n),
          windows_(maxRows) {}

    void compute(const KivHDRI& source, const SphereTables& t, int first, int last,
                 KivHDRI& irradiance) {
        const int w = source.width;
        const int h = source.height;
        const int n = source.components;
        const int rows = last - first;
        std::fill(acc_.begin(), acc_.begin() + std::size_t(rows) * 3 * n * w, 0.0f);
        std::fill(full_.begin(), full_.begin() + std::size_t(rows) * 3 * n, 0.0);
        for (int k = 0; k < h; ++k) {
            if (t.omega[k] == 0.0) continue;
            bool any = false;
            for (int r = 0; r < rows; ++r) {
                const int i = first + r;
                windows_[r] = windowOf(t.sinTheta[i] * t.sinTheta[k],
                                       t.cosTheta[i] * t.cosTheta[k], w);
                any = any || windows_[r].kind != Window::kEmpty;
            }
            if (!any) continue;
            sums_.build(source.data + std::size_t(k) * w * n, t);
            for (int r = 0; r < rows; ++r) {
                const int i = first + r;
                const double a = t.omega[k] * t.sinTheta[i] * t.sinTheta[k];
                const double b = t.omega[k] * t.cosTheta[i] * t.cosTheta[k];
                switch (windows_[r].kind) {
                    case Window::kEmpty:
                        break;
                    case Window::kFull:
                        for (int c = 0; c < n; ++c) {
                            double* full = full_.data() + std::size_t(r) * 3 * n;
                            full[c] += a * sums_.total[c];
                            full[n + c] += b * sums_.total[n + c];
                            full[2 * n + c] += b * sums_.total[2 * n + c];
                        }
                        break;
                    case Window::kPartial:
                        for (int q = 0; q < 3; ++q) {
                            const auto coefficient = static_cast<float>(q == 0 ? a : b);
                            for (int c = 0; c < n; ++c) {
                                addWindowSums(sums_.sums(q, c), sums_.offset, windows_[r].radius,
                                              coefficient, accumulator(r, q, c, n, w), w);
                            }
                        }
                        break;
                }
            }
        }
        for (int r = 0; r < rows; ++r) {
            const double* full = full_.data() + std::size_t(r) * 3 * n;
            float* out = irradiance.data + std::size_t(first + r) * w * n;
            for (int c = 0; c < n; ++c) {
                const float* flat = accumulator(r, 0, c, n, w);
                const float* cosine = accumulator(r, 1, c, n, w);
                const float* sine = accumulator(r, 2, c, n, w);
                for (int j = 0; j < w; ++j) {
                    const double value = (flat[j] + full[c]) +
                                         t.cosPhi[j] * (cosine[j] + full[n + c]) +
                                         t.sinPhi[j] * (sine[j] + full[2 * n + c]);
                    out[std::size_t(j) * n + c] = static_cast<float>(value);
                }
            }
        }
    }

  private:
    float* accumulator(int r, int q, int c, int n, int w) {
        return acc_.data() + ((std::size_t(r) * 3 + q) * n + c) * w;
    }

    RowSums sums_;
    std::vector<float> acc_;
    std::vector<double> full_;
    std::vector<Window> windows_;
};

}  // namespace

void computeIrradiance(const KivHDRI& source, KivHDRI& irradiance, unsigned threads) {
    const int w = source.width;
    const int h = source.height;
    const int n = source.components;
    irradiance.alloc(source.width, source.height, source.components);
    if (!hasPixels(source)) return;

    const SphereTables tables(w, h);
    // Output rows go in blocks that share each source row's prefix sums. Larger blocks build
    // the sums less often, smaller ones keep their accumulators in cache: at 1024 x 512, blocks
    // of 1 MiB of accumulators took 0.27 s of CPU, of 512 KiB 0.31 s, of 128 KiB 1.2 s.
    const std::size_t rowBytes = 3 * std::size_t(n) * w * sizeof(float);
    const int blockRows = static_cast<int>(std::clamp<std::size_t>((1u << 20) / rowBytes, 1, 32));
    const int blocks = (h + blockRows - 1) / blockRows;

    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = std::min<unsigned>(threads, static_cast<unsigned>(blocks));
    std::atomic<int> nextBlock{0};
    auto work = [&] {
        RowBlock block(w, n, blockRows);
        for (int b = nextBlock++; b < blocks; b = nextBlock++) {
            const int first = b * blockRows;
            block.compute(source, tables, first, std::min(h, first + blockRows), irradiance);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: the threads running share the blocks
        }
    }
    work();
    for (std::thread& thread : pool) thread.join();
}

bool generateIrradianceMap(const std::string& sourcePath, const std::string& destinationPath,
                           std::string* writeError) {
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
    errno = 0;
    std::ofstream out(destinationPath, std::ios::binary | std::ios::trunc);
    if (out) {
        out << irradiance;
        out.close();
    }
    if (!out) {
        // A missing directory, a full disk or a file-size limit: leave no truncated image.
        if (writeError != nullptr) *writeError = systemReason(errno);
        std::remove(destinationPath.c_str());
        return false;
    }
    return true;
}

}  // namespace kiv
