/*
 * Checks that ScriptWriter and writeMeshPolygons turn solve records into exact command-script
 * text. Each test runs its writes through capture, which hands the writer an in-memory stream, and
 * compares the bytes that come out. The tests cover the order of the header and material lines,
 * how polygons of each corner count are handled, light lines with converted angles, the raw bytes
 * of the environment light, and the two script tails. The last test checks that every written
 * number reads back as the same float.
 */
#include "maya/solve/script_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace kiv::solve {
namespace {

// Runs the writes against an in-memory stream and returns what they wrote.
template <class F>
std::string capture(F&& writes) {
    char* buffer = nullptr;
    std::size_t size = 0;
    // open_memstream only makes buffer and size final at fflush or fclose, so they are read after
    // the close below.
    std::FILE* f = open_memstream(&buffer, &size);
    if (!f) ADD_FAILURE() << "open_memstream failed";
    {
        // The writer lives in its own scope so it is gone before the stream is closed.
        ScriptWriter w(f);
        writes(w);
    }
    std::fclose(f);
    // The text is built from the size, not from a terminating NUL, so the raw zero byte of the
    // environment-light line survives.
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

SolveArguments sampleArguments() {
    SolveArguments a;
    a.interval = 10.0f;
    a.surveyInterval = 2.5f;
    a.convergence = 0.25f;
    a.maxShootCount = 300;
    a.directLightShoot = 1;
    a.indirectLightShoot = 0;
    a.hdriStack = 4;
    a.hdriSlice = 16;
    a.hdriUpAxis = 1;
    a.hdriDirAxis = 2;
    a.hdriSkylightType = 0;
    return a;
}

TEST(ScriptWriter, WritesHeaderStackAndMaterialLinesInOrder) {
    MaterialRecord m;
    m.name = "wallSG";
    m.diffuse = {0.25f, 0.5f, 1.0f};
    m.specular = {0.1f, 0.2f, 0.3f};
    m.transparency = {0.0f, 0.0f, 0.5f};
    m.reflectivity = 0.5f;
    m.shininess = 0.3f;
    m.refractionIndex = 1.5f;
    const std::string text = capture([&](ScriptWriter& w) {
        w.header(sampleArguments());
        w.surfaceStack();
        w.material(m);
        w.endMaterials();
    });
    // Gamma, reference energy and auto reference energy come from the SolveArguments defaults.
    // Emission is 0 0 0 because it was never set. Floats print with up to nine significant digits,
    // so 0.25 stays 0.25 but 0.1f shows as 0.100000001. Transparency comes before reflectivity
    // whatever order the fields have.
    EXPECT_EQ(text,
              "SceneCreate 0\n"
              "SceneInitialize 2\n"
              "ParameterSetConvergence 20 0.25\n"
              "ParameterSetMaxShootCount 22 300\n"
              "ParameterSetDirectLightShoot 24 1\n"
              "ParameterSetIndirectLightShoot 26 0\n"
              "DisplaySetGamma 30 2.5\n"
              "DisplaySetReferenceEnergy 38 0.5\n"
              "DisplaySetAutoReferenceEnergy 42 1\n"
              "SurfaceInitializeStack 54\n"
              "SurfaceSetCheckOnOnePlane 68 0\n"
              "AttributeSetDiffuse 159 0.25 0.5 1\n"
              "AttributeSetSpecular 160 0.100000001 0.200000003 0.300000012\n"
              "AttributeSetEmission 161 0 0 0\n"
              "AttributeSetTransparency 164 0 0 0.5\n"
              "AttributeSetReflectivity 162 0.5\n"
              "AttributeSetShineness 163 0.300000012\n"
              "AttributeSetRefractionIndex 165 1.5\n"
              "AttributeSetTextureSize 166 64 64\n"
              "AttributeInstanciate 155 wallSG\n"
              "AttributeEndInstance 157\n");
}

// A triangle (group A), a pentagon, and a quad that switches to a survey group B.
MeshRecord mixedMesh() {
    MeshRecord m;
    m.name = "meshShape";
    m.visitIndex = 7;
    m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
    m.normals = {{0, 0, 1}};
    m.uvs = {{0.5f, 0.25f}};
    m.initial = {0, "aSG"};
    m.shaders = {{0, "aSG"}, {kSurveyFlag, "surveySG"}};
    // Each polygon is position indices, normal indices, UV indices and shader index. The
    // pentagon's -1 would fall back to initial (aSG), and the quad's 1 selects surveySG with
    // kSurveyFlag.
    m.polygons.push_back({{0, 1, 2}, {0, 0, 0}, {0, 0, 0}, 0});
    m.polygons.push_back({{0, 1, 2, 3, 4}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, -1});
    m.polygons.push_back({{1, 4, 5, 2}, {0, 0, 0, 0}, {0, 0, -1, 0}, 1});
    return m;
}

TEST(ScriptWriter, WritesTrianglesAndQuadsAndRecordsOtherPolygons) {
    const MeshRecord mesh = mixedMesh();
    ExportState state;
    int written = 0;
    const std::string text = capture([&](ScriptWriter& w) {
        written = writeMeshPolygons(w, mesh, sampleArguments(), state);
    });
    // Two surface lines are written, for the triangle and the quad. The pentagon becomes one
    // RejectedPolygon holding its face index 1.
    EXPECT_EQ(written, 2);
    ASSERT_EQ(state.rejected.size(), 1u);
    EXPECT_EQ(state.rejected[0], (RejectedPolygon{"meshShape", 1}));
    // The quad took the survey flag, so the state records that a survey polygon was written.
    EXPECT_EQ(state.status, kWroteSurveyPolygon);
    // After 55 come 1, a normals flag, a UV flag and the corner count, then four positions, four
    // normals and four UVs (a triangle pads the fourth with zeros), then the interval and 1. The
    // survey quad ends with 2.5, the survey interval, instead of 10.
    EXPECT_EQ(text,
              "SurfaceSetFlags 66 0\n"
              "SurfaceSetAttributeName 62 aSG\n"
              "SurfaceSetGroupId 67 7\n"
              "SurfaceInstanciate 55 1 1 1 3"
              " 0 0 0 1 0 0 1 1 0"
              " 0 0 0"
              " 0 0 1 0 0 1 0 0 1"
              " 0 0 0"
              " 0.5 0.25 0.5 0.25 0.5 0.25 0 0"
              " 10 1\n"
              // The quad's third corner has no readable UV: no texture coordinates at all.
              "SurfaceSetFlags 66 64\n"
              "SurfaceSetAttributeName 62 surveySG\n"
              "SurfaceSetGroupId 67 7\n"
              "SurfaceInstanciate 55 1 1 0 4"
              " 1 0 0 2 0 0 2 1 0"
              " 1 1 0"
              " 0 0 1 0 0 1 0 0 1"
              " 0 0 1"
              " 0 0 0 0 0 0 0 0"
              " 2.5 1\n");
}

TEST(ScriptWriter, MinimumEdgeLengthReplacesBothIntervals) {
    MeshRecord mesh = mixedMesh();
    mesh.useMinEdgeLength = true;
    // With the flag on, 0.75 stands in for both interval 10 and survey interval 2.5.
    mesh.minEdgeLength = 0.75;
    mesh.normals.clear();
    ExportState state;
    const std::string text = capture(
        [&](ScriptWriter& w) { writeMeshPolygons(w, mesh, sampleArguments(), state); });
    // Two surface lines, both ending with the edge length; no normals given.
    std::size_t count = 0, pos = 0;
    while ((pos = text.find(" 0.75 1\n", pos)) != std::string::npos) ++count, ++pos;
    EXPECT_EQ(count, 2u);
    // Clearing the normals turns the second flag after 1 to 0.
    EXPECT_NE(text.find("SurfaceInstanciate 55 1 0 1 3 "), std::string::npos);
    EXPECT_EQ(text.find(" 10 1\n"), std::string::npos);
}

TEST(ScriptWriter, WritesLightLinesWithConvertedAngles) {
    ExportState state;
    SpotLightRecord spot;
    spot.energy = {2, 2, 2};
    spot.position = {1, 2, 3};
    spot.direction = {0, -1, 0};
    spot.coneAngle = 0.7;  // radians
    spot.penumbraAngle = 0.1;
    const std::string text = capture([&](ScriptWriter& w) {
        w.directionalLight({{1, 0.5f, 0.25f}, {0, 0, -1}}, state);
        w.pointLight({{3, 3, 3}, {4, 5, 6}}, state);
        w.spotLight(spot, state);
    });
    // The spot light's angles are in degrees. The second is half the cone: 0.35 rad gives
    // 20.0535221. The first adds the penumbra: 0.35 + 0.1 = 0.45 rad gives 25.7831001.
    EXPECT_EQ(text,
              "DirectionalLightInstanciate 378 1 0.5 0.25 0 0 -1\n"
              "PointLightInstanciate 394 3 3 3 4 5 6 0.0 KIV_INFINITY\n"
              "SpotLightInstanciate 397 2 2 2 1 2 3"
              " 0 -1 0 25.7831001 20.0535221 0 KIV_INFINITY\n");
    // Each light line is counted, and none of them sets a status bit.
    EXPECT_EQ(state.lightLines, 3);
    EXPECT_EQ(state.status, 0u);
}

TEST(ScriptWriter, HdriLightWritesRawBytesAndModeLineWithoutLightEnd) {
    ExportState state;
    HdriLightRecord hdri;
    // With scaling on, the white energy is scaled to 2 1 0.5, as the line below shows.
    hdri.energy = hdriEnergy(true, 2.0f, 1.0f, 0.5f);
    hdri.position = {0, 1, 0};
    // Indices 0, 5, 10 and 15 are 1, which gives the identity matrix.
    for (int i = 0; i < 16; ++i) hdri.matrix[i] = i % 5 == 0 ? 1.0 : 0.0;
    hdri.fileName = "/images/sky.hdr";
    const std::string text = capture([&](ScriptWriter& w) {
        w.hdriLight(hdri, sampleArguments(), state);
        w.solveTail(state, "/proj dir/");
        w.emptyTail(state);
    });
    const std::string matrix =
        " 1 0 0 0 0 1 0 0"
        " 0 0 1 0 0 0 0 1";
    // The up and direction axes are written as the raw bytes 1 and 2, and the skylight type 0 as a
    // NUL byte. std::string(1, '\0') is needed because a literal would end at that byte. The mode
    // line carries the raw byte 16.
    const std::string expected =
        "HDRILightInstanciate 390 2 1 0.5 0 1 0" + matrix +
        " /images/sky.hdr \x01 \x02 4 16 " + std::string(1, '\0') + "\n" +
        "RadiositySetCurrentMode 328 \x10\n"
        "LightmapSetNumComponents 181 4\n"
        "LightmapInstanciateAll 180\n"
        "VertexCreate 274\n"
        "ParameterSetUseTextureDiffuse 18 -1\n"
        "RadiosityInitialize 202\n"
        "RadiositySetCurrentDir 330 /proj dir/\n"
        "MapEnd 267\n"
        "SurfaceEnd 224\n";
    // The directory is written unquoted, spaces included. With the environment light written,
    // emptyTail stops after SurfaceEnd, with no LightEnd.
    EXPECT_EQ(text, expected);
    EXPECT_EQ(state.status, kWroteHdriLight);
}

TEST(ScriptWriter, EmptyTailWithoutHdriEndsWithLightEnd) {
    ExportState state;
    const std::string text = capture([&](ScriptWriter& w) {
        w.instanceCounts();
        w.emptyTail(state);
    });
    // Without an environment light, emptyTail ends with LightEnd.
    EXPECT_EQ(text,
              "SurfaceGetInstanceCount 69\nLightGetInstanceCount 129\n"
              "MapEnd 267\nSurfaceEnd 224\nLightEnd 248\n");
}

TEST(SolveArguments, DisplayNodesSplitAtSpacesWithoutEmptyNames) {
    EXPECT_EQ(splitAtSpaces("a  bb c "), (std::vector<std::string>{"a", "bb", "c"}));
    EXPECT_TRUE(splitAtSpaces("").empty());
}

// Tiny, huge and sub-micrometre values read back (as the solver reads them, to single
// precision) to exactly the float that was written; none collapses to 0.
TEST(ScriptWriter, NumbersReadBackToTheSameFloat) {
    // 16777217.0f cannot be held by a float and is stored as 16777216, so the check compares
    // against the stored value.
    const float values[] = {4e-7f, 1e-9f, 1e30f, -1e30f, 123456.789f, 0.1f, 3.0e-38f, 16777217.0f};
    MeshRecord mesh;
    mesh.name = "tinyShape";
    for (float v : values) mesh.positions.push_back({v, -v, v * 0.5f});
    // Empty normal and UV index lists make each line carry no normals or UVs.
    mesh.polygons.push_back({{0, 1, 2}, {}, {}, -1});
    mesh.polygons.push_back({{3, 4, 5, 6}, {}, {}, -1});
    SolveArguments args = sampleArguments();
    args.interval = 4e-7f;
    ExportState state;
    const std::string text =
        capture([&](ScriptWriter& w) { writeMeshPolygons(w, mesh, args, state); });
    std::istringstream in(text);
    std::vector<std::vector<float>> lines;
    for (std::string line; std::getline(in, line);) {
        // rfind from position 0 is a prefix test.
        if (line.rfind("SurfaceInstanciate", 0) != 0) continue;
        // The command name is dropped, so index 0 is the code 55.
        std::istringstream words(line.substr(line.find(' ') + 1));
        std::vector<float> numbers;
        for (std::string w; words >> w;) numbers.push_back(std::strtof(w.c_str(), nullptr));
        lines.push_back(numbers);
    }
    ASSERT_EQ(lines.size(), 2u) << text;
    for (std::size_t p = 0; p < 2; ++p) {
        const auto& poly = mesh.polygons[p];
        for (std::size_t k = 0; k < poly.vertices.size(); ++k)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(lines[p][5 + k * 3 + std::size_t(c)],
                          mesh.positions[std::size_t(poly.vertices[k])][std::size_t(c)])
                    << text;
        // Index 37 is the interval. Indices 1 to 3 are flags and 4 is the corner count, then 12
        // position, 12 normal and 8 UV numbers: 5 + 12 + 12 + 8 = 37.
        EXPECT_EQ(lines[p][37], 4e-7f) << text;
    }
}

}  // namespace
}  // namespace kiv::solve
