#include "maya/solve/dark_texel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kiv::solve {
namespace {

// A 16 x 16 atlas whose one chart (a quad) covers its lower left quarter.
struct Atlas {
    MapSize map{16, 16};
    std::vector<float> texels = std::vector<float>(16 * 16 * 3, 0.0f);
    std::vector<float> us{0.0f, 0.5f, 0.5f, 0.0f};
    std::vector<float> vs{0.0f, 0.0f, 0.5f, 0.5f};
    std::vector<int> sizes{4};
};

// The texel a coordinate falls in (column, row from the top).
std::pair<int, int> texelOf(const MapSize& map, Float2 uv) {
    return {int(std::floor(uv[0] * float(map.width))),
            int(std::floor((1.0f - uv[1]) * float(map.height)))};
}

TEST(DarkTexel, FindsAZeroTexelOutOfReachOfEveryChart) {
    Atlas a;
    a.texels[0] = 1.0f;  // the top left texel is not dark
    const Float2 uv = reserveDarkTexel(a.map, a.texels, a.us, a.vs, a.sizes, 2);
    EXPECT_EQ(a.map.height, 16);
    const auto [x, y] = texelOf(a.map, uv);
    EXPECT_FALSE(x == 0 && y == 0);
    // Four texels or more from the chart (rows 8 to 15, columns 0 to 7).
    EXPECT_TRUE(x >= 12 || y <= 3) << x << " " << y;
}

TEST(DarkTexel, AFullAtlasGrowsAndItsCoordinatesKeepTheirTexels) {
    Atlas a;
    a.us = {0.0f, 1.0f, 1.0f, 0.0f};
    a.vs = {0.0f, 0.0f, 1.0f, 1.0f};
    for (std::size_t i = 0; i < a.texels.size(); ++i) a.texels[i] = float(i + 1);
    const std::vector<float> before = a.texels;
    const Float2 uv = reserveDarkTexel(a.map, a.texels, a.us, a.vs, a.sizes, 2);
    ASSERT_GT(a.map.height, 16);
    const int extra = a.map.height - 16;
    ASSERT_EQ(a.texels.size(), std::size_t(16 * a.map.height * 3));
    // The old texels follow the new rows; v = 1 now ends where the old top row starts.
    EXPECT_EQ(std::vector<float>(a.texels.end() - long(before.size()), a.texels.end()), before);
    EXPECT_FLOAT_EQ(a.vs[2], 16.0f / float(a.map.height));
    const auto [x, y] = texelOf(a.map, uv);
    EXPECT_LT(y, extra);
    const float* t = &a.texels[std::size_t(y * 16 + x) * 3];
    EXPECT_EQ(t[0] + t[1] + t[2], 0.0f);
}

TEST(DarkTexel, DataThatDoNotCoverTheMapAreLeftAlone) {
    Atlas a;
    a.texels.resize(10);
    const Float2 uv = reserveDarkTexel(a.map, a.texels, a.us, a.vs, a.sizes, 2);
    EXPECT_EQ(a.map.height, 16);
    EXPECT_EQ(a.texels.size(), 10u);
    EXPECT_EQ(uv[0], 0.0f);
}

}  // namespace
}  // namespace kiv::solve
