#include "maya/common/chart_dilation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kiv::charts::chartMask;
using kiv::charts::dilateCharts;

// The mask as rows of '#' (chart) and '.' (empty), top row first.
std::string maskPicture(const std::vector<std::uint8_t>& mask, int width) {
    std::string out;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        out += mask[i] ? '#' : '.';
        if ((i + 1) % width == 0) out += '\n';
    }
    return out;
}

TEST(ChartMask, MarksTheTexelsUnderEachPolygonWithVCountedFromTheBottomRow) {
    // A 4 x 4 atlas: one quad over texels 0-1 of the two lowest rows (exact texel edges), one
    // triangle whose corners sit on texel centres of column 3 in the top two rows.
    const float u[] = {0.0f, 0.5f, 0.5f, 0.0f, 0.875f, 0.875f, 0.875f};
    const float v[] = {0.0f, 0.0f, 0.5f, 0.5f, 0.625f, 0.875f, 0.75f};
    const int sizes[] = {4, 3};
    EXPECT_EQ(maskPicture(chartMask(4, 4, u, v, 7, sizes, 2), 4),
              "...#\n"
              "...#\n"
              "##..\n"
              "##..\n");
    // A polygon whose coordinates run past the count given is not read.
    EXPECT_EQ(maskPicture(chartMask(4, 4, u, v, 6, sizes, 2), 4),
              "....\n"
              "....\n"
              "##..\n"
              "##..\n");
}

TEST(ChartDilation, FillsEmptyTexelsFromTheNearestChartTexelsAndLeavesChartsAlone) {
    // 6 x 1 row with a two-texel chart in the middle: values 1 and 2 at columns 2 and 3.
    std::vector<float> image = {0, 0, 1, 2, 0, 0};
    const std::vector<std::uint8_t> mask = {0, 0, 1, 1, 0, 0};
    EXPECT_EQ(dilateCharts(image.data(), 6, 1, 1, mask, 1), 2u);
    EXPECT_EQ(image, (std::vector<float>{0, 1, 1, 2, 2, 0}));
    EXPECT_EQ(dilateCharts(image.data(), 6, 1, 1, mask, 4), 4u);
    EXPECT_EQ(image, (std::vector<float>{1, 1, 1, 2, 2, 2}));

    // In two dimensions: a texel between two chart texels takes their mean, a texel that
    // touches charts only at its corners the mean of those, a chart texel of value 0 stays 0,
    // and one step reaches no further than one texel.
    std::vector<float> rgb = {
        3, 3, 3, 0, 0, 0, 5, 5, 5,  //
        0, 0, 0, 0, 0, 0, 0, 0, 0,  //
        0, 0, 0, 0, 0, 0, 0, 0, 0,
    };
    const std::vector<std::uint8_t> corners = {1, 0, 1, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(dilateCharts(rgb.data(), 3, 3, 3, corners, 1), 5u);
    EXPECT_FLOAT_EQ(rgb[1 * 3], 4.0f);
    EXPECT_FLOAT_EQ(rgb[3 * 3], 3.0f);
    EXPECT_FLOAT_EQ(rgb[4 * 3 + 2], 8.0f / 3.0f);
    EXPECT_FLOAT_EQ(rgb[5 * 3], 2.5f);
    EXPECT_FLOAT_EQ(rgb[6 * 3], 0.0f);
    EXPECT_FLOAT_EQ(rgb[0], 3.0f);
    EXPECT_FLOAT_EQ(rgb[8 * 3], 0.0f);
}

TEST(ChartDilation, RejectsAMaskThatDoesNotFitTheImage) {
    std::vector<float> image = {0, 1};
    EXPECT_EQ(dilateCharts(image.data(), 2, 1, 1, {0, 1, 0}, 2), 0u);
    EXPECT_EQ(dilateCharts(image.data(), 2, 1, 1, {}, 2), 0u);
    EXPECT_EQ(dilateCharts(nullptr, 2, 1, 1, {0, 1}, 2), 0u);
    EXPECT_EQ(image, (std::vector<float>{0, 1}));
}

}  // namespace
