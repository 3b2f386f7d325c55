/*
 * Tests GeometryBuilder's vertex sharing, its winding correction and its triangle count, and the
 * exact text that writeGeometry produces. The builder tests add polygons and check vertex counts
 * and the indices of each polygon. The writer tests compare the whole output for one textured
 * quad, or search the output for lines under each combination of shader roles with an empty
 * builder.
 */
#include "maya/exporter/tolva_geometry.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace kiv {
namespace {

// The UV list defaults to empty, so records made without UVs are equal exactly when their
// positions and normals are equal.
VertexRecord corner(double x, double y, double z, FloatVec3 normal, std::vector<UvPair> uv = {}) {
    return {{x, y, z}, normal, std::move(uv)};
}

// The unit cube as six quads with one normal per face (hard edges), corners counter-clockwise
// seen from outside.
GeometryBuilder hardEdgedCube() {
    // Each cube corner appears on three faces with three different normals, so no two corners are
    // equal and the cube keeps 24 vertices rather than 8.
    const struct {
        FloatVec3 normal;
        double c[4][3];
    } faces[] = {
        {{0, 0, 1}, {{-.5, -.5, .5}, {.5, -.5, .5}, {.5, .5, .5}, {-.5, .5, .5}}},
        {{0, 0, -1}, {{-.5, -.5, -.5}, {-.5, .5, -.5}, {.5, .5, -.5}, {.5, -.5, -.5}}},
        {{1, 0, 0}, {{.5, -.5, .5}, {.5, -.5, -.5}, {.5, .5, -.5}, {.5, .5, .5}}},
        {{-1, 0, 0}, {{-.5, -.5, -.5}, {-.5, -.5, .5}, {-.5, .5, .5}, {-.5, .5, -.5}}},
        {{0, 1, 0}, {{-.5, .5, .5}, {.5, .5, .5}, {.5, .5, -.5}, {-.5, .5, -.5}}},
        {{0, -1, 0}, {{-.5, -.5, -.5}, {.5, -.5, -.5}, {.5, -.5, .5}, {-.5, -.5, .5}}},
    };
    GeometryBuilder builder;
    for (const auto& f : faces) {
        std::vector<VertexRecord> corners;
        for (const auto& p : f.c) corners.push_back(corner(p[0], p[1], p[2], f.normal));
        builder.addPolygon(corners);
    }
    return builder;
}

// Six quads give 6 × 2 = 12 triangles. The corners run counter-clockwise as seen from outside, so
// each cross product lies along the face normal and no face is reversed.
TEST(GeometryBuilder, HardEdgedCubeHas24VerticesAnd12Triangles) {
    const GeometryBuilder cube = hardEdgedCube();
    EXPECT_EQ(cube.vertices().size(), 24u);
    EXPECT_EQ(cube.triangleCount(), 12u);
    ASSERT_EQ(cube.polygons().size(), 6u);
    for (std::size_t f = 0; f < 6; ++f) {
        // Face f's corners are all new and numbered by first appearance, so they are 4f through 4f
        // + 3 in their given order.
        const std::vector<int> expected = {int(4 * f), int(4 * f + 1), int(4 * f + 2),
                                           int(4 * f + 3)};
        EXPECT_EQ(cube.polygons()[f], expected) << "face " << f;
    }
}

// The first polygon makes vertices 0, 1 and 2. In the second, only the first corner matches an
// existing vertex (-0 equals 0 in both the position and the UV). The other three corners become 3,
// 4 and 5, which gives six vertices in all.
TEST(GeometryBuilder, SharesCornersOnlyWhenPositionNormalAndEveryUvAreEqual) {
    GeometryBuilder builder;
    const FloatVec3 up{0, 0, 1};
    builder.addPolygon(std::vector<VertexRecord>{corner(0, 0, 0, up, {{0, 0}}),
                                                 corner(1, 0, 0, up, {{1, 0}}),
                                                 corner(0, 1, 0, up, {{0, 1}})});
    builder.addPolygon(std::vector<VertexRecord>{
        corner(-0.0, 0, 0, up, {{0, -0.0f}}),  // equal to the first corner: -0 == 0
        corner(1, 0, 0, up, {{0.5f, 0}}),      // same point, other UV
        corner(0, 1, 0, {0, 0, -1}, {{0, 1}}), // same point and UV, other normal
        corner(1, 0, 0, up, {{1, 0}, {1, 0}})  // same first UV, one pair more
    });
    EXPECT_EQ(builder.vertices().size(), 6u);
    // The second polygon's cross product is (0,0,1) and its first normal is up, so it keeps its
    // order and is not reversed.
    EXPECT_EQ(builder.polygons()[1], (std::vector<int>{0, 3, 4, 5}));
}

TEST(GeometryBuilder, ReversesAPolygonWhoseFirstNormalOpposesItsWinding) {
    GeometryBuilder builder;
    const FloatVec3 down{0, 0, -1};
    builder.addPolygon(std::vector<VertexRecord>{corner(0, 0, 0, down), corner(1, 0, 0, down),
                                                 corner(1, 1, 0, down), corner(0, 1, 0, down)});
    // A polygon of two corners has no triangles and is left out.
    builder.addPolygon(std::vector<VertexRecord>{corner(0, 0, 0, down), corner(1, 0, 0, down)});
    ASSERT_EQ(builder.polygons().size(), 1u);
    // The square's cross product (0,0,1) against the normal (0,0,-1) gives -1, so the corners
    // 0,1,2,3 are stored as 3,2,1,0.
    EXPECT_EQ(builder.polygons()[0], (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(builder.triangleCount(), 2u);
}

// Two UV pairs per corner produce two texcoord lists. The energy texture's block has no type line.
// A reflectivity of 0.5 adds the environment lines, and an eccentricity of 0.25 is written as a
// glossiness of 0.75.
TEST(GeometryBlock, WritesMaterialTexturesVerticesAndFanTriangles) {
    GeometryBuilder builder;
    const FloatVec3 up{0, 0, 1};
    builder.addPolygon(std::vector<VertexRecord>{
        corner(0, 0, 0, up, {{0, 0}, {0.25f, 0}}), corner(1, 0, 0, up, {{1, 0}, {0.5f, 0}}),
        corner(1, 1, 0, up, {{1, 1}, {0.5f, 1}}), corner(0, 1, 0, up, {{0, 1}, {0.25f, 1}})});
    GeometryBlock block;
    block.name = "blinn1SG";
    block.material.specular[0] = 0.5f;
    block.material.eccentricity = 0.25;
    block.material.reflectivity = 0.5;
    block.castsShadows = false;
    block.textures = {{TextureChannel::kDiffuse, "my_tex.rgb"}, {TextureChannel::kEnergy, "e.hdr"}};

    std::ostringstream out;
    TolvaText text(out);
    // The enclosing Transform block shows that writeGeometry nests at the caller's depth, one tab
    // deeper.
    text.openBlock("Transform");
    writeGeometry(text, block, builder);
    text.closeBlock();
    EXPECT_EQ(out.str(),
              "Transform {\n"
              "\tGeometry {\n"
              "\t\tname = blinn1SG;\n"
              "\t\tshading_mode = dynamic;\n"
              "\t\tdiffuse = 1.000000,1.000000,1.000000;\n"
              "\t\tspecular = 0.500000,0.000000,0.000000;\n"
              "\t\tglossiness = 0.750000;\n"
              "\t\ttransparency = 0.000000;\n"
              "\t\tenvironment_mapping = true;\n"
              "\t\tenvmap_parameters = 0.500000, dull;\n"
              "\t\tshadower = false;\n"
              "\t\tshadowee = true;\n"
              "\t\tTexture {\n"
              "\t\t\ttype = diffuse;\n"
              "\t\t\tfile = my_tex.rgb;\n"
              "\t\t}\n"
              "\t\tTexture {\n"
              "\t\t\tfile = e.hdr;\n"
              "\t\t}\n"
              "\t\tVertices {\n"
              "\t\t\tnumber = 4;\n"
              "\t\t\tposition = \n"
              "\t\t\t0.000000,\t0.000000,\t0.000000,\n"
              "\t\t\t1.000000,\t0.000000,\t0.000000,\n"
              "\t\t\t1.000000,\t1.000000,\t0.000000,\n"
              "\t\t\t0.000000,\t1.000000,\t0.000000;\n"
              "\t\t\tnormal = \n"
              "\t\t\t0.000000,\t0.000000,\t1.000000,\n"
              "\t\t\t0.000000,\t0.000000,\t1.000000,\n"
              "\t\t\t0.000000,\t0.000000,\t1.000000,\n"
              "\t\t\t0.000000,\t0.000000,\t1.000000;\n"
              "\t\t\ttexcoord = 2 : \n"
              "\t\t\t0.000000,\t0.000000,\n"
              "\t\t\t1.000000,\t0.000000,\n"
              "\t\t\t1.000000,\t1.000000,\n"
              "\t\t\t0.000000,\t1.000000;\n"
              "\t\t\ttexcoord = 2 : \n"
              "\t\t\t0.250000,\t0.000000,\n"
              "\t\t\t0.500000,\t0.000000,\n"
              "\t\t\t0.500000,\t1.000000,\n"
              "\t\t\t0.250000,\t1.000000;\n"
              "\t\t}\n"
              "\t\tTriangles {\n"
              "\t\t\tnumber = 2;\n"
              "\t\t\tindex = \n"
              "\t\t\t0,1,2,0,2,3;\n"
              "\t\t}\n"
              "\t}\n"
              "}\n");
}

// Runs every combination of the two shader roles. Survey takes precedence for the mode, and an
// energy shader forces shadower to false even though castsShadows defaults to true. The default
// reflectivity of 0 writes no environment lines.
TEST(GeometryBlock, ShaderRolesSetTheModeAndAnEmptyGeometryClosesItsLists) {
    const struct {
        bool energy;
        bool survey;
        const char* mode;
        const char* shadower;
    } cases[] = {{false, false, "dynamic", "true"},
                 {true, false, "static", "false"},
                 {false, true, "hidden", "true"},
                 {true, true, "hidden", "false"}};
    for (const auto& c : cases) {
        GeometryBlock block;
        block.name = "sg";
        block.energyShader = c.energy;
        block.surveyShader = c.survey;
        std::ostringstream out;
        TolvaText text(out);
        writeGeometry(text, block, GeometryBuilder());
        const std::string s = out.str();
        EXPECT_NE(s.find(std::string("\tshading_mode = ") + c.mode + ";\n"), std::string::npos);
        EXPECT_NE(s.find(std::string("\tshadower = ") + c.shadower + ";\n"), std::string::npos);
        EXPECT_EQ(s.find("environment_mapping"), std::string::npos);
        // With Geometry as the outermost block, the Vertices contents sit two tabs deep. An empty
        // list writes its prefix line followed by a bare ';', and no vertices means no texcoord
        // list.
        EXPECT_NE(s.find("\t\tnumber = 0;\n\t\tposition = \n;\n\t\tnormal = \n;\n\t}\n"),
                  std::string::npos)
            << s;
        EXPECT_NE(s.find("\t\tnumber = 0;\n\t\tindex = \n;\n\t}\n"), std::string::npos) << s;
    }
}

}  // namespace
}  // namespace kiv
