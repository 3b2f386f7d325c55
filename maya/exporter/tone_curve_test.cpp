/*
 * Parses tone-curve text built in memory, writes a side file into a scratch directory and reads it
 * back, and runs every file of a test-data directory through readToneCurve. curveText builds the
 * well-formed shape, and most rejection cases are that text with one line broken.
 */
#include "maya/exporter/tone_curve.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "maya/exporter/test_support.h"

namespace kiv {
namespace {

// A curve file with `entries` lines; entry n is n/255, n/510 and 1.
std::string curveText(int entries, const char* newline = "\n", const char* closing = "];") {
    // With default stream formatting, entry 0 is written "0 0 1" and entry 255 is written "1 0.5
    // 1".
    std::ostringstream out;
    out << "C = [" << newline;
    for (int n = 0; n < entries; ++n) {
        out << n / 255.0 << ' ' << n / 510.0 << " 1" << newline;
    }
    out << closing << newline;
    return out.str();
}

std::optional<ToneCurve> parse(const std::string& text) {
    std::istringstream in(text);
    return parseToneCurve(in);
}

TEST(ToneCurve, ReadsAWellFormedCurveWithEitherLineEnd) {
    for (const char* newline : {"\n", "\r\n"}) {
        const std::optional<ToneCurve> curve = parse(curveText(256, newline));
        ASSERT_TRUE(curve);
        EXPECT_FLOAT_EQ((*curve)[255][0], 1.0f);
        EXPECT_FLOAT_EQ((*curve)[255][1], 0.5f);
        EXPECT_FLOAT_EQ((*curve)[17][2], 1.0f);
    }
}

TEST(ToneCurve, RejectsEveryOtherShape) {
    std::string longLine = curveText(256);
    longLine.insert(longLine.find('\n') + 1, std::string(506, ' '));  // "0 0 1": 511 characters
    std::string binary = curveText(256);
    // Byte 20 falls inside the first number of entry 1, so that token holds a NUL byte after its
    // digits and is not wholly a number.
    binary[20] = '\0';
    // substr(6) drops the six characters of "C = [\n" so that another first line can be put in
    // front.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"wrong first line", "C=[\n" + curveText(256).substr(6)},
        {"255 entries", curveText(255)},
        {"257 entries", curveText(257)},
        {"no closing line", curveText(256).substr(0, curveText(256).rfind("];"))},
        {"wrong closing line", curveText(256, "\n", "]")},
        {"line over 510 characters", longLine},
        {"two numbers", "C = [\n1 2\n" + curveText(255).substr(6)},
        {"empty entry", "C = [\n\n" + curveText(255).substr(6)},
        {"not a number", "C = [\n1 x 2\n" + curveText(255).substr(6)},
        {"infinite", "C = [\n1 1e999 2\n" + curveText(255).substr(6)},
        {"trailing characters", "C = [\n1 2 3x\n" + curveText(255).substr(6)},
        {"binary", binary},
    };
    for (const auto& c : cases) EXPECT_FALSE(parse(c.text)) << c.what;

    // 510 characters are still a line.
    std::string longest = curveText(256);
    // 505 blanks make exactly 510 characters, the longest line that is accepted.
    longest.insert(longest.find('\n') + 1, std::string(505, ' '));
    EXPECT_TRUE(parse(longest));
}

TEST(ToneCurve, SideFileHoldsTheCurveAndTheExposureOnlyForAReadableCurve) {
    test::ScratchDir dir;
    test::writeFile(dir.file("good.txt"), curveText(256));
    test::writeFile(dir.file("short.txt"), curveText(255));
    // The space in the image name is kept, because the side file is the image path with ".attr"
    // appended.
    const std::string image = dir.file("sky copy.hdr");

    EXPECT_FALSE(writeToneCurveSideFile({false, dir.file("good.txt"), 1.5}, image));
    EXPECT_FALSE(writeToneCurveSideFile({true, dir.file("short.txt"), 1.5}, image));
    EXPECT_FALSE(writeToneCurveSideFile({true, dir.file("missing.txt"), 1.5}, image));
    // None of the three failures (curve switched off, 255 entries, missing file) may leave a side
    // file behind.
    EXPECT_FALSE(std::filesystem::exists(image + ".attr"));

    ASSERT_TRUE(writeToneCurveSideFile({true, dir.file("good.txt"), 1.5}, image));
    const std::string side = test::readFile(image + ".attr");
    EXPECT_EQ(side.rfind("[Curve]\n000=0.000000,0.000000,1.000000\n", 0), 0u) << side;
    EXPECT_NE(side.find("\n255=1.000000,0.500000,1.000000\n[Settings]\nExposure=1.500000\n"),
              std::string::npos);
    std::size_t lines = 0;
    for (char c : side) lines += c == '\n';
    // One "[Curve]" header, 256 keys, then "[Settings]" and the Exposure line.
    EXPECT_EQ(lines, 1u + 256u + 2u);
}

TEST(ToneCurve, FilesThatOnceBrokeTheReaderAreRejected) {
    const std::filesystem::path dir = std::filesystem::path(KIV_EXPORTER_TEST_DATA) / "tone_curves";
    ASSERT_TRUE(std::filesystem::is_directory(dir));
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        const std::optional<ToneCurve> curve = readToneCurve(entry.path().string());
        // Files whose names start with "good" must read; every other file must be rejected.
        EXPECT_EQ(curve.has_value(), name.rfind("good", 0) == 0) << name;
        ++files;
    }
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace kiv
