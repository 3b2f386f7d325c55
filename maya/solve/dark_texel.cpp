/*
 * Searches a float atlas for a zero texel with no chart nearby, and adds zero rows to the atlas
 * when there is none. The charts' mask is turned into a summed-area table, so a row-by-row scan
 * from the top left checks each texel's square neighbourhood in constant time. After growing,
 * every v is rescaled and the scan runs again.
 */
#include "maya/solve/dark_texel.h"

#include <algorithm>
#include <cstdint>

#include "maya/common/chart_dilation.h"

namespace kiv::solve {

Float2 reserveDarkTexel(MapSize& map, std::vector<float>& texels, std::vector<float>& us,
                        std::vector<float>& vs, const std::vector<int>& polygonSizes,
                        int dilationTexels) {
    // Radius of the square checked around each candidate: with dilationTexels 2 it is 4, a 9 x 9
    // window.
    const int kReach = dilationTexels + 2;
    auto find = [&](Float2& uv) {
        if (map.width <= 0 || map.height <= 0) return false;
        // Refuses texels that do not cover width x height x 3 floats; the check divides instead of
        // multiplying, so it cannot overflow.
        if (texels.size() / 3 / std::size_t(map.width) < std::size_t(map.height)) return false;
        const std::vector<std::uint8_t> mask =
            kiv::charts::chartMask(map.width, map.height, us.data(), vs.data(), us.size(),
                                   polygonSizes.data(), polygonSizes.size());
        // Chart texels counted over rectangles in constant time (a summed-area table), so the
        // search stays linear in the atlas size.
        const std::size_t w = std::size_t(map.width), h = std::size_t(map.height);
        std::vector<std::uint32_t> sum((w + 1) * (h + 1), 0);
        // sum[(y+1)(w+1)+x+1] counts the mask texels in rows 0..y and columns 0..x; the first row
        // and the first column stay zero.
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x)
                sum[(y + 1) * (w + 1) + x + 1] = mask[y * w + x] + sum[y * (w + 1) + x + 1] +
                                                 sum[(y + 1) * (w + 1) + x] - sum[y * (w + 1) + x];
        // The window is clamped to the map, and four corner lookups give its chart count; at x =
        // 0, y = 0 it covers columns and rows 0 to 4.
        auto chartsAround = [&](int x, int y) {
            const std::size_t x0 = std::size_t(std::max(0, x - kReach));
            const std::size_t y0 = std::size_t(std::max(0, y - kReach));
            const std::size_t x1 = std::size_t(std::min(map.width, x + kReach + 1));
            const std::size_t y1 = std::size_t(std::min(map.height, y + kReach + 1));
            return sum[y1 * (w + 1) + x1] - sum[y0 * (w + 1) + x1] - sum[y1 * (w + 1) + x0] +
                   sum[y0 * (w + 1) + x0];
        };
        for (int y = 0; y < map.height; ++y)
            for (int x = 0; x < map.width; ++x) {
                const bool clear = chartsAround(x, y) == 0;
                if (!clear) continue;
                const float* t = &texels[(std::size_t(y) * std::size_t(map.width) + std::size_t(x)) * 3];
                if (t[0] != 0.0f || t[1] != 0.0f || t[2] != 0.0f) continue;
                // Centre of texel (x, y) with v flipped: texel (0, 0) of a 16 x 16 map gives
                // (1/32, 31/32).
                uv = {(float(x) + 0.5f) / float(map.width),
                      1.0f - (float(y) + 0.5f) / float(map.height)};
                return true;
            }
        return false;
    };
    Float2 uv{0.0f, 0.0f};
    if (find(uv)) return uv;
    // Data that do not cover the map are refused when the textures are made; nothing to add.
    if (map.width <= 0 || map.height <= 0 || map.width > 65535 || map.height > 65535 - 64 ||
        texels.size() / 3 / std::size_t(map.width) < std::size_t(map.height))
        return uv;
    // Rows of zeros above the atlas (the buffer's first rows are its top rows).
    const int extra = 2 * kReach + 1;
    // With dilationTexels 2, extra is 9, so 16 rows become 25 and each v is multiplied by 16/25;
    // old v = 1 lands at 0.64, the bottom of the new rows.
    const float scale = float(map.height) / float(map.height + extra);
    texels.insert(texels.begin(), std::size_t(extra) * std::size_t(map.width) * 3, 0.0f);
    map.height += extra;
    for (float& v : vs) v *= scale;
    if (find(uv)) return uv;
    // Centre of the top-left texel of the grown map, which lies in an inserted zero row.
    return {0.5f / float(map.width), 1.0f - 0.5f / float(map.height)};
}

}  // namespace kiv::solve
