/*
 * Checks the result readers against small hand-made result texts and against every kept result
 * file, and checks the rejection rule against lists of polygon vertex counts. Each text is a
 * series of "code rest" lines. Which codes each reader takes shows only through the expected
 * values below. readResult is used wherever all three readers should agree on one text, and the
 * single readers are used where one case needs a text that another reader would refuse.
 */
#include "maya/solve/result_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kiv::solve {
namespace {

// Result lines of three surfaces, then a 2 x 1 atlas and one group of three coordinates.
const char* const kResult =
    "0 1\n2 \n55 0\n55 -1\n55 1\n72 3\n"
    "187\n190 2\n192 1\n194 3\n189 1\n"
    "399 0.250000 0.500000 0.750000\n399 0.000000 0.000000 1.000000\n"
    "71 1\n197 3\n199 1\n"
    "399 0.000000 0.250000\n399 0.500000 0.250000\n399 0.500000 0.750000\n";

TEST(ResultReader, ReadsIndicesAtlasAndCoordinates) {
    ResultData r;
    std::string error;
    // The "0 1" and "2 " lines feed no reader. The three 55 lines give the indices 0, -1 and 1,
    // and the 2 x 1 map takes exactly two 399 lines of three numbers. The 71 line between the map
    // and the group is passed over.
    ASSERT_TRUE(readResult(kResult, r, error)) << error;
    EXPECT_EQ(r.surfaceIndices, (std::vector<int>{0, -1, 1}));
    EXPECT_EQ(r.texels, (std::vector<float>{0.25f, 0.5f, 0.75f, 0.0f, 0.0f, 1.0f}));
    ASSERT_EQ(r.maps.size(), 1u);
    EXPECT_EQ(r.maps[0].width, 2);
    EXPECT_EQ(r.maps[0].height, 1);
    EXPECT_EQ(r.coordinateCounts, (std::vector<int>{3}));
    ASSERT_EQ(r.coordinates.size(), 3u);
    EXPECT_EQ(r.coordinates[2], (Float2{0.5f, 0.75f}));
}

TEST(ResultReader, SkipsUnfilledBlocksAndGroupsAndStopsIndicesAtEndInstance) {
    const std::string text =
        "55 4\n72 1\n55 9\n"
        "187\n190 4\n192 4\n194 3\n189 0\n71 2\n"
        "197 2\n199 0\n197 1\n199 1\n399 0.1 0.2\n"
        "197 1\n199 1\n399 0.3 0.4";  // no newline: the last line is not used
    ResultData r;
    std::string error;
    ASSERT_TRUE(readSurfaceIndices(text, r.surfaceIndices, error));
    // The 72 line ends the indices, so the 55 9 line after it is not taken.
    EXPECT_EQ(r.surfaceIndices, std::vector<int>{4});
    ASSERT_TRUE(readIlluminanceMaps(text, r.texels, r.maps, error));
    // The header ends with 189 0, so no map is recorded and no texel lines are expected after it.
    EXPECT_TRUE(r.maps.empty());
    // The 197 2 / 199 0 group is unfilled and gets no number, so the filled groups are 0 and 1.
    // Group 1's only 399 line lacks its newline and is dropped, which leaves 0 of its 1
    // coordinate.
    EXPECT_FALSE(readTextureCoordinates(text, r.coordinates, r.coordinateCounts, error));
    EXPECT_NE(error.find("ends after 0 of 1 texture coordinates of group 1"), std::string::npos)
        << error;
    // Cutting the text at the last 197 leaves only the complete group, so one count of 1 is
    // recorded.
    ASSERT_TRUE(readTextureCoordinates(text.substr(0, text.rfind("197")), r.coordinates,
                                       r.coordinateCounts, error));
    EXPECT_EQ(r.coordinateCounts, std::vector<int>{1});
}

TEST(ResultReader, OverlongLineIsReadAsPieces) {
    // 4095 characters of a first piece, then "55 8" continues as the next piece.
    const std::string text = "1 " + std::string(4093, 'x') + "55 8\n72 1\n";
    std::vector<int> indices;
    std::string error;
    ASSERT_TRUE(readSurfaceIndices(text, indices, error));
    // Read as one line, the "55 8" text would sit inside the rest of the code-1 line, and no index
    // would be found.
    EXPECT_EQ(indices, std::vector<int>{8});
}

// The number 99999999999 overflows int and is reported as not a number. 65535 x 65535 is about
// 4.3e9 texels, far above kMaxAtlasTexels (16,777,216). The value 1e99 lies outside float range,
// and nan is refused too.
TEST(ResultReader, RejectsMalformedOrOversizedData) {
    const std::string map = "187\n190 2\n192 1\n194 3\n189 1\n";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"55 x1\n", "surface index 'x1' is not a number"},
        {"187\n190 abc\n192 1\n194 3\n189 1\n", "width 'abc' is not a number"},
        {"187\n190 99999999999\n192 1\n194 3\n189 1\n", "width '99999999999' is not a number"},
        {"187\n190 65535\n192 65535\n194 3\n189 1\n", "65535 x 65535 is beyond the solver's limit"},
        {"187\n190 -2\n192 1\n194 3\n189 1\n", "-2 x 1 is beyond"},
        {"187\n190 2\n192 1\n194 4\n189 1\n", "has 4 components"},
        {"187\n190 2\n192 1\n", "ends inside the illuminance map header"},
        {map + "399 1 2 3\n", "ends after 1 of 2 illuminance map texels"},
        {map + "399 1 2 3\n399 1 2\n", "texel 1 is not a line of three numbers"},
        {map + "399 1 2 3\n71 1\n", "texel 1 is not a line of three numbers"},
        {map + "399 1 2 3\n399 1 nan 3\n", "texel 1 is not"},
        {map + "399 1 2 3\n399 1 2 1e99\n", "texel 1 is not"},
        {"197 -1\n199 1\n", "texture coordinate count '-1' is not a count"},
        {"197 2\n199 1\n399 0.5\n", "texture coordinate 0 of group 0 is not a line of two numbers"},
        {"197 2\n199 one\n", "flag 'one' is not a number"},
        {"197 3\n", "ends after a texture coordinate count"},
    };
    for (const auto& c : cases) {
        ResultData r;
        std::string error;
        EXPECT_FALSE(readResult(c.text, r, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(ResultReader, ReadsEveryKeptResultFileToAnOutcome) {
    // KIV_SOLVE_TESTDATA comes from the build. Files are read in binary mode, so their line
    // endings reach the reader unchanged.
    const std::filesystem::path dir = std::filesystem::path(KIV_SOLVE_TESTDATA) / "kve";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        ResultData r;
        std::string error;
        // Every input reads to an outcome; a failure always explains itself.
        if (!readResult(ss.str(), r, error)) {
            EXPECT_FALSE(error.empty()) << entry.path();
        }
        // Even a failed read must leave texels as whole triples.
        EXPECT_EQ(r.texels.size() % 3, 0u);
        ++files;
    }
    // Without this, an empty directory would pass without checking anything.
    EXPECT_GT(files, 0);
}

TEST(RejectedPolygons, FollowsTheSurfaceIndices) {
    const MeshFaces quads{"quads", {4, 4, 4}};
    const struct {
        std::vector<MeshFaces> meshes;
        std::vector<int> indices;
        std::vector<RejectedPolygon> rejected;
    } cases[] = {
        {{quads}, {0, 1, 2}, {}},
        {{quads}, {0, 1, 3}, {{"quads", 2}}},
        {{quads}, {0, -1, 1}, {{"quads", 1}}},
        // Fewer indices than polygons: the ones without an index are rejected.
        {{quads}, {0}, {{"quads", 1}, {"quads", 2}}},
        {{{"pent", {3, 5, 4}}, {"tri", {3}}}, {0, 1, 2}, {{"pent", 1}}},
    };
    // In the pent case the 5-gon is rejected without taking an index. The pent quad then gets 1
    // and the triangle gets 2, so the three indices cover the three kept polygons exactly.
    for (const auto& c : cases) EXPECT_EQ(findRejectedPolygons(c.meshes, c.indices), c.rejected);
}

}  // namespace
}  // namespace kiv::solve
