/*
 * Checks the pixel averaging against hand-computed values and counts reader calls made through the
 * cache.
 */
#include "maya/solve/texture_colors.h"

#include <gtest/gtest.h>

namespace kiv::solve {
namespace {

TEST(TextureColors, AveragesTheFirstThreeBytesOfEveryPixel) {
    // Two RGBA pixels: red is (255 + 0) / 2 / 255 = 0.5, green is 0, and blue is 51 / 255 = 0.2.
    // The alpha bytes of 9 are ignored.
    const unsigned char rgba[] = {255, 0, 51, 9, 0, 0, 51, 9};
    const auto c = averagePixelColor(rgba, 2, 1, 4);
    ASSERT_TRUE(c);
    EXPECT_FLOAT_EQ((*c)[0], 0.5f);
    EXPECT_FLOAT_EQ((*c)[1], 0.0f);
    EXPECT_FLOAT_EQ((*c)[2], 0.2f);
    EXPECT_FALSE(averagePixelColor(rgba, 2, 1, 2));
    EXPECT_FALSE(averagePixelColor(nullptr, 2, 1, 4));
}

TEST(TextureColors, ReadsEachReadableFileOnce) {
    TextureColorCache cache;
    int reads = 0;
    const TextureColorCache::Reader reader = [&](const std::string& name) -> std::optional<Float3> {
        ++reads;
        if (name == "missing.png") return std::nullopt;
        return Float3{0.1f, 0.2f, 0.3f};
    };
    EXPECT_TRUE(cache.colorOf("wood.png", reader));
    EXPECT_EQ(cache.colorOf("wood.png", reader), (Float3{0.1f, 0.2f, 0.3f}));
    EXPECT_FALSE(cache.colorOf("missing.png", reader));
    EXPECT_FALSE(cache.colorOf("missing.png", reader));
    // wood.png is read once and missing.png twice, because failed reads are not cached.
    EXPECT_EQ(reads, 3);
}

}  // namespace
}  // namespace kiv::solve
