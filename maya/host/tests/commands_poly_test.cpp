#include "scene_fixture.h"
#include "temp_dir.h"

#include <maya/MFloatVectorArray.h>
#include <maya/MFnMesh.h>
#include <maya/MIntArray.h>
#include <maya/MPointArray.h>

#include <cmath>
#include <fstream>

using kivhost::testing::tempPath;

namespace {

// Area of every face of a mesh (the faces are planar here), from its corners in order.
std::vector<double> faceAreas(const MDagPath& path)
{
    MFnMesh mesh(path);
    MPointArray points;
    mesh.getPoints(points);
    std::vector<double> areas;
    for (int f = 0; f < mesh.numPolygons(); ++f) {
        MIntArray v;
        mesh.getPolygonVertices(f, v);
        double n[3] = {0, 0, 0};
        for (unsigned k = 0; k < v.length(); ++k) {
            const MPoint& a = points[static_cast<unsigned>(v[k])];
            const MPoint& b = points[static_cast<unsigned>(v[(k + 1) % v.length()])];
            n[0] += (a.y - b.y) * (a.z + b.z);
            n[1] += (a.z - b.z) * (a.x + b.x);
            n[2] += (a.x - b.x) * (a.y + b.y);
        }
        // Signed along +z: the faces below lie in z = 0 and wind counter-clockwise.
        areas.push_back(n[2] / 2);
    }
    return areas;
}

}  // namespace

// A convex pentagon and a concave hexagon (an L) between a triangle and a quad: each face with
// more than three corners becomes triangles covering the same area, none folded over, and the
// face's shading group follows its triangles.
TEST_F(SceneTest, PolyTriangulateSplitsNgonsAndKeepsTheirShading)
{
    const auto obj = tempPath("ngons.obj");
    std::ofstream(obj) << "o shapes\n"
                          "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
                          "v 2 0 0\nv 3 0 0\nv 3 1 0\nv 2.5 1.5 0\nv 2 1 0\n"
                          "v 4 0 0\nv 6 0 0\nv 6 1 0\nv 5 1 0\nv 5 2 0\nv 4 2 0\n"
                          "v 7 0 0\nv 8 0 0\nv 8 1 0\nv 7 1 0\n"
                          "f 1 2 3\nf 4 5 6 7 8\nf 9 10 11 12 13 14\nf 15 16 17 18\n";
    run("file -i \"" + obj.string() + "\"");
    run("sets -renderable true -noSurfaceShader true -empty -name lSG; sets -e -forceElement lSG shapesShape.f[2]");
    const std::vector<double> before = faceAreas(path("shapesShape"));
    ASSERT_EQ(before.size(), 4u);
    run("polyTriangulate shapes");
    const std::vector<double> after = faceAreas(path("shapesShape"));
    // 1 + 3 + 4 triangles + 2 for the quad.
    ASSERT_EQ(after.size(), 10u);
    EXPECT_EQ(run("polyEvaluate -f shapes").asInt(), 10);
    double pentagon = 0, hexagon = 0;
    for (int i = 1; i <= 3; ++i) pentagon += after[static_cast<size_t>(i)];
    for (int i = 4; i <= 7; ++i) hexagon += after[static_cast<size_t>(i)];
    for (double a : after) EXPECT_GT(a, 0.0);
    EXPECT_NEAR(pentagon, before[1], 1e-9);
    EXPECT_NEAR(hexagon, before[2], 1e-9);
    EXPECT_NEAR(after[0], before[0], 1e-9);
    MObjectArray sets;
    MIntArray faceSets;
    MFnMesh(path("shapesShape")).getConnectedShaders(0, sets, faceSets);
    for (int f = 0; f < 10; ++f) {
        const bool inL = f >= 4 && f <= 7;
        EXPECT_EQ(MFnDependencyNode(sets[static_cast<unsigned>(faceSets[static_cast<unsigned>(f)])]).name() == "lSG", inL)
            << f;
    }
    // polyQuad joins the flat triangle pairs again (the quad's two, the L's neighbours).
    run("polyQuad shapes");
    EXPECT_LT(run("polyEvaluate -f shapes").asInt(), 10);
    EXPECT_EQ(run("polyEvaluate -v shapes").asInt(), 18);
}

TEST_F(SceneTest, PolyNormalReversesFacesAndHelpDescribesTheSolveCommand)
{
    run("polyCube -n box");
    MFnMesh mesh(path("boxShape"));
    MIntArray before, after;
    mesh.getPolygonVertices(0, before);
    run("polyNormal -nm 0 box");
    mesh.getPolygonVertices(0, after);
    ASSERT_EQ(after.length(), 4u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[3]);
    EXPECT_EQ(after[3], before[1]);
    MFloatVectorArray normals;
    mesh.getNormals(normals);
    EXPECT_EQ(normals[0], MFloatVector(0, 0, -1));
    EXPECT_NE(fail("polyNormal -nm 1 box").find("only -normalMode 0"), std::string::npos);

    const std::string help = run("help VOR_generateFloatTextureCmd").asString();
    EXPECT_NE(help.find("12 nodes"), std::string::npos) << help;
    EXPECT_NE(help.find("minEdgeLength"), std::string::npos) << help;
    EXPECT_NE(fail("help noSuchCommand").find("no command"), std::string::npos);
}
