/*
 * Checks how float textures are made from a solver's maps and texels, described as text and
 * registered under a handle. It also checks how finishing them smooths charts and fills empty
 * texels beside them. makeFloatTextures fills the made list and one description, and
 * finishFloatTextures then changes those textures in place.
 */
#include "maya/solve/float_textures.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/float_texture.h"

namespace kiv::solve {
namespace {

std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    return w;
}

TEST(FloatTextures, OneMapGivesFourteenWordsAndARegisteredTexture) {
    // Two texels of three channels for a 2 x 1 map. Their per-channel maxima (0.25, 0.5, 1),
    // minima (0, 0, 0.75) and means (0.125, 0.25, 0.875) are the nine words expected at the end.
    const std::vector<float> texels{0.25f, 0.5f, 0.75f, 0.0f, 0.0f, 1.0f};
    std::vector<MadeTexture> made;
    std::string description, error;
    ASSERT_TRUE(makeFloatTextures({{2, 1}}, texels, made, description, error)) << error;
    ASSERT_EQ(made.size(), 1u);
    const std::vector<std::string> w = words(description);
    ASSERT_EQ(w.size(), 14u) << description;
    EXPECT_EQ(description.rfind("DoIt: ", 0), 0u);
    // The second word is the handle the texture was registered under, and lookupImage turns it
    // back into the same texture.
    EXPECT_EQ(w[1], std::to_string(made[0].handle));
    EXPECT_EQ(kiv::textures::lookupImage(made[0].handle), made[0].texture);
    EXPECT_EQ(std::vector<std::string>(w.begin() + 2, w.end()),
              (std::vector<std::string>{"2", "1", "3", "0.250000", "0.500000", "1.000000",
                                        "0.000000", "0.000000", "0.750000", "0.125000",
                                        "0.250000", "0.875000"}));
    EXPECT_EQ(made[0].texture->data[5], 1.0f);
}

TEST(FloatTextures, FurtherMapsAreSeparatedAndShortDataFail) {
    std::vector<MadeTexture> made;
    std::string description, error;
    // A 0 x 0 map takes no texels and the 1 x 1 map takes all three. The empty map still shows its
    // width, height and 3, and the next map's description follows after a space.
    ASSERT_TRUE(makeFloatTextures({{0, 0}, {1, 1}}, {1, 2, 3}, made, description, error));
    EXPECT_NE(description.find(" 0 0 3 ", 0), std::string::npos);
    EXPECT_NE(description.find(" DoIt: "), std::string::npos);
    made.clear();
    description.clear();
    // The 1 x 1 map uses three of the four values, which leaves one for a 2 x 2 map that needs
    // twelve. The call fails, but the first texture stays made.
    EXPECT_FALSE(makeFloatTextures({{1, 1}, {2, 2}}, {1, 2, 3, 4}, made, description, error));
    EXPECT_EQ(made.size(), 1u);
    EXPECT_NE(error.find("do not cover a 2 x 2 map"), std::string::npos);
}

TEST(FloatTextures, FinishingSmoothsChartsAfterTheStatisticsAndCanBeSwitchedOff) {
    // A 4 x 4 atlas with one square chart over its lower left 3 x 3 texels (coordinates on the
    // outer texel centres), holding a bright outlier in its middle.
    const int w = 4, h = 4;
    std::vector<float> texels(w * h * 3, 0.0f);
    for (int y = 1; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c) texels[std::size_t((y * w + x) * 3 + c)] = 1.0f;
    for (int c = 0; c < 3; ++c) texels[std::size_t((2 * w + 1) * 3 + c)] = 9.0f;
    // The corners sit on the centres of columns 0 and 2: (0 + 0.5) / 4 = 0.125 and (2 + 0.5) / 4 =
    // 0.625. The chart therefore covers 9 of the 16 texels, which the report prints as 56.2%.
    const std::vector<Float2> uv = {{0.125f, 0.125f}, {0.625f, 0.125f}, {0.625f, 0.625f}, {0.125f, 0.625f}};
    for (bool reconstruct : {false, true}) {
        std::vector<MadeTexture> made;
        std::string description, error;
        ASSERT_TRUE(makeFloatTextures({{w, h}}, texels, made, description, error)) << error;
        const FinishReport r = finishFloatTextures(made, uv, {4}, {}, reconstruct);
        EXPECT_DOUBLE_EQ(r.fillRatio, 9.0 / 16.0);
        EXPECT_EQ(atlasFillMessage(r), "    Atlas 4 x 4: 56.2% of the texels hold charts");
        const KivFloatTexture& t = *made[0].texture;
        // The description (statistics) is the solver's; the texels are finished.
        EXPECT_EQ(describeTexture(*made[0].texture, made[0].handle, true), description);
        // Reconstruction brings the outlier down to 1, the value around it; without reconstruction
        // the 9 stays.
        EXPECT_FLOAT_EQ(t.data[(2 * w + 1) * 3], reconstruct ? 1.0f : 9.0f);
        EXPECT_FLOAT_EQ(t.data[(1 * w + 3) * 3], 1.0f);  // dilated beside the chart either way
    }
}

}  // namespace
}  // namespace kiv::solve
