/*
 * Drives the tolva writer directly into string streams and compares the exact text: number
 * formatting under a foreign locale, key sampling and key selection, file-name cleaning, and the
 * light, camera and animation blocks. The key-track tests count and order the calls to the
 * sampling callback, because each track walks the frame range itself.
 */
#include "maya/exporter/tolva_writer.h"

#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <vector>

namespace kiv {
namespace {

TEST(TolvaText, IndentsBlocksWithTabsAndWritesFixedNumbersWhateverTheLocale) {
    std::ostringstream out;
    // A locale with a decimal comma must not reach the file.
    struct CommaPoint : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The locale takes ownership of the facet. Under this locale the stream would print decimal
    // commas, so the dots in the expected text show that TolvaText formats numbers on its own
    // terms.
    out.imbue(std::locale(std::locale::classic(), new CommaPoint));
    TolvaText text(out);
    text.openBlock("Hierarchy");
    text.openBlock("Transform");
    // Doubles and floats both come out with six decimals, so 1e-7 rounds to 0.000000. The int 2 is
    // not a floating value and stays "2".
    text.begin() << "value = " << 1.0 << ',' << -1.5f << ',' << 1e-7 << ',' << 2 << ';';
    text.end();
    text.closeBlock();
    text.closeBlock();
    EXPECT_EQ(out.str(),
              "Hierarchy {\n"
              "\tTransform {\n"
              "\t\tvalue = 1.000000,-1.500000,0.000000,2;\n"
              "\t}\n"
              "}\n");
    EXPECT_EQ(text.depth(), 0);
}

// Each case traces the key rule. In {1,5} the values 0,0,2,2,2 give keys at 1 (first frame), 3
// (first change) and 5 (last frame). In {1,4}, the return to 0 at frame 3 is a change from the
// last key's 1. {1,2.5} samples only frames 1 and 2. A reversed range samples nothing but still
// writes an empty block.
TEST(KeyTrack, WritesKeysOnTheFirstAndLastFrameAndWhereTheValueChanges) {
    const struct {
        FrameRange range;
        std::vector<double> xs;  // sampled x per frame
        const char* keys;
    } cases[] = {
        {{1, 3}, {0, 0, 0}, "1.000000 3.000000 "},
        {{1, 5}, {0, 0, 2, 2, 2}, "1.000000 3.000000 5.000000 "},
        {{1, 4}, {0, 1, 0, 0}, "1.000000 2.000000 3.000000 4.000000 "},
        {{2, 2}, {7}, "2.000000 "},
        {{1, 2.5}, {0, 0}, "1.000000 2.000000 "},
        {{3, 1}, {}, ""},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        TolvaText text(out);
        std::vector<double> times;
        writeVectorTrack(text, "Translation", c.range, [&](double t) {
            times.push_back(t);
            // at() throws if the writer takes more samples than the case lists, which fails the
            // test.
            return Vec3{c.xs.at(times.size() - 1), 0.0, -0.5};
        });
        EXPECT_EQ(times.size(), c.xs.size());
        std::istringstream lines(out.str());
        std::string line;
        std::string keys;
        std::getline(lines, line);
        EXPECT_EQ(line, "Translation {");
        while (std::getline(lines, line) && line != "}") {
            const std::size_t colon = line.find(" : ");
            ASSERT_EQ(line.rfind("\tkey = ", 0), 0u) << line;
            ASSERT_NE(colon, std::string::npos);
            // Seven is the length of "\tkey = ", so this cuts out the time text that stands before
            // " : ".
            keys += line.substr(7, colon - 7) + ' ';
        }
        EXPECT_EQ(line, "}");
        EXPECT_EQ(keys, c.keys) << c.range.first << ".." << c.range.last;
    }
}

TEST(KeyTrack, WritesTranslationValuesAfterTheTime) {
    std::ostringstream out;
    TolvaText text(out);
    writeVectorTrack(text, "Scale", {1, 1}, [](double) { return Vec3{1, 2.5, -3}; });
    EXPECT_EQ(out.str(), "Scale {\n\tkey = 1.000000 : 1.000000,2.500000,-3.000000;\n}\n");
}

// Frames 1 and 2 sample the same zero-axis rotation, so frame 2 gets no key. With the rule, frame
// 1 is written as the bare "0,1,0,0" without decimals; without it, the zero axis is written with
// six decimals.
TEST(KeyTrack, RotationKeysWriteTheAngleFirstAndTheCameraRuleReplacesAZeroAxis) {
    const std::vector<AxisAngle> samples = {
        {0.0, {0, 0, 0}}, {0.0, {0, 0, 0}}, {90.0, {0, 1, 0}}, {45.0, {0, 1, 0}}};
    const auto run = [&](bool zeroAxisKey) {
        std::ostringstream out;
        TolvaText text(out);
        std::size_t next = 0;
        // The sampler ignores the time and hands out the samples in call order.
        writeRotationTrack(text, {1, 4}, [&](double) { return samples.at(next++); }, zeroAxisKey);
        return out.str();
    };
    EXPECT_EQ(run(true),
              "Rotation {\n"
              "\tkey = 1.000000 : 0,1,0,0;\n"
              "\tkey = 3.000000 : 90.000000,0.000000,1.000000,0.000000;\n"
              "\tkey = 4.000000 : 45.000000,0.000000,1.000000,0.000000;\n"
              "}\n");
    EXPECT_EQ(run(false),
              "Rotation {\n"
              "\tkey = 1.000000 : 0.000000,0.000000,0.000000,0.000000;\n"
              "\tkey = 3.000000 : 90.000000,0.000000,1.000000,0.000000;\n"
              "\tkey = 4.000000 : 45.000000,0.000000,1.000000,0.000000;\n"
              "}\n");
}

// At 1e300, adding one frame no longer changes the time, so the track must stop after a single
// sample instead of looping.
TEST(KeyTrack, EndsOnARangeTooLargeForFrameSteps) {
    std::ostringstream out;
    TolvaText text(out);
    int samples = 0;
    writeVectorTrack(text, "Translation", {1e300, 1e301}, [&](double) {
        ++samples;
        return Vec3{};
    });
    EXPECT_EQ(samples, 1);
}

// The cases cover both separator kinds, a tab and spaces in the name, the last of several dots, a
// dot that sits only in the directory (so no extension), and non-ASCII bytes, which pass through
// unchanged.
TEST(CleanFileName, DropsTheDirectorySplitsTheExtensionAndReplacesWhiteSpace) {
    const struct {
        const char* path;
        const char* name;
        const char* extension;
    } cases[] = {
        {"/textures/my tex.tif", "my_tex", ".tif"},
        {"C:\\maps\\sky\tlight 2.hdr", "sky_light_2", ".hdr"},
        {"a.b.c.hdr", "a.b.c", ".hdr"},
        {"dir.d/noext", "noext", ""},
        {"/t/\xc3\xb1 tex.png", "\xc3\xb1_tex", ".png"},
    };
    for (const auto& c : cases) {
        const CleanName clean = cleanFileName(c.path);
        EXPECT_EQ(clean.name, c.name) << c.path;
        EXPECT_EQ(clean.extension, c.extension) << c.path;
    }
}

// The spot cutoff is written as cone minus penumbra, then cone, so 40 and 5 give 35,40. Only the
// green channel differs from the default colour of 1.
TEST(LightBlocks, ImageLightAndSpotLightLines) {
    std::ostringstream out;
    TolvaText text(out);
    writeImageLight(text, {"skyLight", {1, 2, 3}, {90, {0, 1, 0}}, "my_sky.hdr", "my_sky_ir.hdr"});
    EffectLightBlock spot;
    spot.name = "spotLightShape1";
    spot.position = {0, 5, 0};
    spot.color[1] = 0.5f;
    spot.spotDirection = {0, -1, 0};
    spot.coneDegrees = 40.0;
    spot.penumbraDegrees = 5.0;
    writeEffectLight(text, spot);
    EXPECT_EQ(out.str(),
              "ImageLight {\n"
              "\tname = skyLight;\n"
              "\tposition = 1.000000,2.000000,3.000000;\n"
              "\trotation = 90.000000,0.000000,1.000000,0.000000;\n"
              "\tradiance_map = my_sky.hdr;\n"
              "\tirradiance_map = my_sky_ir.hdr;\n"
              "}\n"
              "EffectLight {\n"
              "\tname = spotLightShape1;\n"
              "\tposition = 0.000000,5.000000,0.000000;\n"
              "\tcolor = 1.000000,0.500000,1.000000;\n"
              "\tspot_direction = 0.000000,-1.000000,0.000000;\n"
              "\tspot_cutoff = 35.000000,40.000000;\n"
              "}\n");
}

TEST(CameraBlock, WritesItsSettingsInOrder) {
    std::ostringstream out;
    TolvaText text(out);
    // The values follow the member order of CameraSettings. openCameraBlock leaves the block open,
    // so the test closes it itself.
    openCameraBlock(text, {"perspShape", 54.43, 0.1, 1000, true, 5, 15, 5.6});
    text.closeBlock();
    EXPECT_EQ(out.str(),
              "Camera {\n"
              "\tname = perspShape;\n"
              "\tfov = 54.430000;\n"
              "\tclip_distance = 0.100000,1000.000000;\n"
              "\tdof = true;\n"
              "\tfocal_distance = 5.000000,15.000000;\n"
              "\tf_value = 5.600000;\n"
              "}\n");
}

// The code is the trigger character as two lowercase hex digits. Index 10 with an empty key gives
// 'a', written 61; index 36 gives 'A', written 41; index 62 falls back to '0', written 30. A
// non-empty key uses only its first byte, so "Space" gives 53 and the two-byte key gives c3.
TEST(AnimationBlocks, TriggerKeysComeFromTheKeyStringOrTheClipIndex) {
    const struct {
        int index;
        const char* key;
        const char* code;
    } cases[] = {
        {0, "", "30"},  {1, "", "31"},  {2, "", "32"},      {0, "x", "78"},
        {9, "", "39"},  {10, "", "61"}, {35, "", "7a"},     {36, "", "41"},
        {61, "", "5a"}, {62, "", "30"}, {5, "Space", "53"}, {3, "\xc3\xa9", "c3"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        TolvaText text(out);
        // Only clip 1 is made repeating, so both values of repeat are checked.
        writeAnimationClip(text, c.index, c.key, 1.0f, 24.0f, c.index == 1);
        EXPECT_EQ(out.str(), "Animation {\n\tname = key" + std::to_string(c.index) +
                                 ";\n\ttrigger_key = " + c.code +
                                 ";\n\trange = 1.000000,24.000000;\n\trepeat = " +
                                 (c.index == 1 ? "true" : "false") + ";\n}\n")
            << c.index << " '" << c.key << "'";
    }
}

TEST(AnimationBlocks, DefaultBlockCoversThePlaybackRange) {
    std::ostringstream out;
    TolvaText text(out);
    // With no key node, the block is named defaultAnim, uses trigger '0' (30) over the whole given
    // range and does not repeat.
    writeDefaultAnimation(text, {1, 24});
    EXPECT_EQ(out.str(),
              "Animation {\n"
              "\tname = defaultAnim;\n"
              "\ttrigger_key = 30;\n"
              "\trange = 1.000000,24.000000;\n"
              "\trepeat = false;\n"
              "}\n");
}

}  // namespace
}  // namespace kiv
