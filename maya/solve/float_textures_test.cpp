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
    const std::vector<float> texels{0.25f, 0.5f, 0.75f, 0.0f, 0.0f, 1.0f};
    std::vector<MadeTexture> made;
    std::string description, error;
    ASSERT_TRUE(makeFloatTextures({{2, 1}}, texels, made, description, error)) << error;
    ASSERT_EQ(made.size(), 1u);
    const std::vector<std::string> w = words(description);
    ASSERT_EQ(w.size(), 14u) << description;
    EXPECT_EQ(description.rfind("DoIt: ", 0), 0u);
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
    ASSERT_TRUE(makeFloatTextures({{0, 0}, {1, 1}}, {1, 2, 3}, made, description, error));
    EXPECT_NE(description.find(" 0 0 3 ", 0), std::string::npos);
    EXPECT_NE(description.find(" DoIt: "), std::string::npos);
    made.clear();
    description.clear();
    EXPECT_FALSE(makeFloatTextures({{1, 1}, {2, 2}}, {1, 2, 3, 4}, made, description, error));
    EXPECT_EQ(made.size(), 1u);
    EXPECT_NE(error.find("do not cover a 2 x 2 map"), std::string::npos);
}

}  // namespace
}  // namespace kiv::solve
