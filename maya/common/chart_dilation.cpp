#include "maya/common/chart_dilation.h"

#include <algorithm>
#include <cmath>

namespace kiv::charts {
namespace {

// Coordinates that land within this fraction of a texel of a texel edge count as on the edge,
// so that a chart spanning exactly [x, x + w) texels does not also mark texel x + w.
constexpr double kEdgeTolerance = 1e-4;

struct Span {
    int first;
    int last;
};

// Texels [first, last] overlapped by the coordinate interval [lo, hi] on an axis of n texels.
Span texelSpan(double lo, double hi, int n) {
    int first = static_cast<int>(std::floor(lo * n + kEdgeTolerance));
    int last = static_cast<int>(std::ceil(hi * n - kEdgeTolerance)) - 1;
    if (last < first) last = first;  // a degenerate polygon still marks the texel it lies in
    return {std::clamp(first, 0, n - 1), std::clamp(last, 0, n - 1)};
}

}  // namespace

std::vector<std::uint8_t> chartMask(int width, int height, const float* u, const float* v,
                                    std::size_t uvCount, const int* polygonSizes,
                                    std::size_t polygonCount) {
    if (width <= 0 || height <= 0) return {};
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(width) * height, 0);
    if (u == nullptr || v == nullptr || polygonSizes == nullptr) return mask;
    std::size_t next = 0;
    for (std::size_t p = 0; p < polygonCount; ++p) {
        const int size = polygonSizes[p];
        if (size <= 0) continue;
        if (next + static_cast<std::size_t>(size) > uvCount) break;
        double umin = INFINITY, umax = -INFINITY, vmin = INFINITY, vmax = -INFINITY;
        for (int k = 0; k < size; ++k, ++next) {
            if (!std::isfinite(u[next]) || !std::isfinite(v[next])) continue;
            umin = std::min<double>(umin, u[next]);
            umax = std::max<double>(umax, u[next]);
            vmin = std::min<double>(vmin, v[next]);
            vmax = std::max<double>(vmax, v[next]);
        }
        if (umin > umax || vmin > vmax) continue;
        // Outside the unit square the polygon does not lie on this atlas.
        if (umax < 0.0 || umin > 1.0 || vmax < 0.0 || vmin > 1.0) continue;
        const Span columns = texelSpan(umin, umax, width);
        const Span fromBottom = texelSpan(vmin, vmax, height);
        for (int j = fromBottom.first; j <= fromBottom.last; ++j) {
            const std::size_t row = static_cast<std::size_t>(height - 1 - j);
            std::fill(mask.begin() + static_cast<std::ptrdiff_t>(row * width + columns.first),
                      mask.begin() + static_cast<std::ptrdiff_t>(row * width + columns.last + 1),
                      std::uint8_t{1});
        }
    }
    return mask;
}

std::size_t dilateCharts(float* image, int width, int height, int components,
                         const std::vector<std::uint8_t>& mask, int texels) {
    if (image == nullptr || width <= 0 || height <= 0 || components <= 0 || texels <= 0) return 0;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    if (mask.size() != count) return 0;

    std::vector<std::uint8_t> filled(mask.begin(), mask.end());
    std::vector<std::size_t> ring;
    std::vector<float> sums(static_cast<std::size_t>(components));
    std::vector<float> ringValues;
    std::size_t total = 0;
    static constexpr int kEdge[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    static constexpr int kCorner[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

    for (int step = 0; step < texels; ++step) {
        ring.clear();
        ringValues.clear();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * width + x;
                if (filled[at]) continue;
                int found = 0;
                std::fill(sums.begin(), sums.end(), 0.0f);
                for (const auto* offsets : {kEdge, kCorner}) {
                    for (int n = 0; n < 4; ++n) {
                        const int nx = x + offsets[n][0];
                        const int ny = y + offsets[n][1];
                        if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                        const std::size_t from = static_cast<std::size_t>(ny) * width + nx;
                        if (!filled[from]) continue;
                        ++found;
                        for (int c = 0; c < components; ++c)
                            sums[c] += image[from * components + c];
                    }
                    if (found > 0) break;  // corner neighbours only when no edge neighbour is
                }
                if (found == 0) continue;
                ring.push_back(at);
                for (int c = 0; c < components; ++c)
                    ringValues.push_back(sums[c] / static_cast<float>(found));
            }
        }
        if (ring.empty()) break;
        // Written after the whole step, so that each step reads only texels filled before it.
        for (std::size_t i = 0; i < ring.size(); ++i) {
            for (int c = 0; c < components; ++c)
                image[ring[i] * components + c] = ringValues[i * components + c];
            filled[ring[i]] = 1;
        }
        total += ring.size();
    }
    return total;
}

}  // namespace kiv::charts
