// The stand-in's renderer: the render and nurbsPlane commands, and ray casting for shading
// nodes through MRenderUtil.
#include <gtest/gtest.h>
#include <maya/MDagPath.h>
#include <maya/MFnNurbsSurface.h>
#include <maya/MImage.h>
#include <maya/MRenderUtil.h>
#include <maya/MSelectionList.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/scene.h"
#include "maya/host/tests/mesh_shapes.h"
#include "mel/mel.h"
#include "render/tone.h"

namespace {

using kivhost::MeshData;
using kivhost::NodePtr;
using kivhost::Scene;

const double kPi = 3.14159265358979323846;

using kivhost::testing::box;
using kivhost::testing::quad;

bool run(const std::string& text, std::string* out = nullptr, std::string* error = nullptr)
{
    // Runs MEL and passes the result string and error back only through the pointers given. Output
    // is not captured here.
    kivhost::mel::Value result;
    std::string e;
    bool ok = kivhost::mel::execute(text, result, e);
    if (out) *out = result.asString();
    if (error) *error = e;
    return ok;
}

class RenderScene : public ::testing::Test {
  protected:
    void SetUp() override
    {
        Scene& scene = Scene::get();
        // The scene is shared by all tests, so it is cleared and the "top" camera rebuilt each
        // time.
        scene.clear();
        workspace = std::filesystem::temp_directory_path() / ("kiv_render_" + std::to_string(::getpid()));
        std::filesystem::create_directories(workspace);
        // The workspace root is stored with a trailing slash.
        scene.workspaceRoot = workspace.string() + "/";
        NodePtr camera = scene.createCamera("top");
        // The camera sits 10 above the origin and is turned a quarter turn about x. pixelAt relies
        // on it looking straight down from that height.
        scene.setTransform(camera->parents[0], {0, 10, 0}, {-kPi / 2, 0, 0});
    }
    void TearDown() override
    {
        // The error_code overload makes cleanup fail quietly instead of throwing.
        std::error_code ec;
        std::filesystem::remove_all(workspace, ec);
    }

    // The pixel of a 64 x 48 render from "top" where the world point (x, 0, z) appears.
    std::array<int, 3> pixelAt(const std::vector<unsigned char>& rgba, double x, double z)
    {
        // tanX is the horizontal half-angle tangent the projection assumes, and tanY scales it by
        // 48/64. From height 10, x from -10 tanX to 10 tanX spans columns 0 to 64, and larger z
        // lands on lower rows.
        const double tanX = 1.41732 * 25.4 / 70.0, tanY = tanX * 48 / 64;
        const int px = int((x / (10 * tanX) + 1) / 2 * 64), py = int((1 + z / (10 * tanY)) / 2 * 48);
        // A point off the picture gives -1s, which no channel can equal, so the check fails
        // instead of reading outside the buffer.
        if (px < 0 || px >= 64 || py < 0 || py >= 48) return {-1, -1, -1};
        const unsigned char* p = &rgba[std::size_t(py * 64 + px) * 4];
        return {p[0], p[1], p[2]};
    }

    // A 64 x 48 picture from "top", at a fixed exposure of 0 stops unless other flags are given.
    std::vector<unsigned char> render(const std::string& flags = "-exposure 0")
    {
        std::string path, error;
        // The render command's result is the path of the written image.
        if (!run("render -x 64 -y 48 " + flags + " top", &path, &error)) {
            ADD_FAILURE() << error;
            return {};
        }
        MImage image;
        unsigned w = 0, h = 0;
        // Anything but a 64 x 48 picture with 4 channels is rejected, so pixelAt's indexing stays
        // inside the buffer.
        if (!image.readFromFile(path.c_str()) || !image.getSize(w, h) || w != 64 || h != 48 ||
            image.depth() != 4) {
            ADD_FAILURE() << "cannot read a 64 x 48 picture from " << path;
            return {};
        }
        return std::vector<unsigned char>(image.pixels(), image.pixels() + 64 * 48 * 4);
    }

    std::filesystem::path workspace;
};

}  // namespace

TEST_F(RenderScene, LambertSurfacesAreLitByTheLightAndDarkInTheShadow)
{
    Scene& scene = Scene::get();
    scene.createMesh("ground", quad(6));
    scene.createMesh("block", box(-1, 1, -1, 1, 2, 1));
    NodePtr light = scene.createLight("directionalLight", "sun");
    // The light shines along (1, -1, 0) and casts shadows.
    scene.setTransform(light->parents[0], {0, 5, 0}, {-kPi / 4, -kPi / 2, 0});
    scene.setNumbers(light.get(), "useRayTraceShadows", {1});
    std::vector<unsigned char> rgba = render();
    if (rgba.empty()) return;
    // Default lambert: 0.5 x 0.8 x cos 45 degrees = 0.283 in the light, 0 in the shadow.
    const int lit = int(std::lround(0.5 * 0.8 * std::sqrt(0.5) * 255));
    // Points at x -3 and 4 on z 2 are open ground. The block floats from y 1 to 2 and the light
    // moves 1 in x per 1 down, so its shadow covers x from 0 to 3; x 2.2 falls inside.
    for (double x : {-3.0, 4.0}) {
        auto p = pixelAt(rgba, x, 2.0);
        for (int c : p) EXPECT_NEAR(c, lit, 1) << "x " << x;
    }
    EXPECT_EQ(pixelAt(rgba, 2.2, 0.0), (std::array<int, 3>{0, 0, 0}));
    // The top of the block faces up: lit like the ground.
    for (int c : pixelAt(rgba, 0.0, 0.0)) EXPECT_NEAR(c, lit, 1);
}

TEST_F(RenderScene, PicturesAreExposedFromTheirLitPixelsUnlessAnExposureIsGiven)
{
    Scene& scene = Scene::get();
    scene.createMesh("ground", quad(6));
    NodePtr light = scene.createLight("directionalLight", "sun");
    scene.setTransform(light->parents[0], {0, 5, 0}, {-kPi / 4, -kPi / 2, 0});
    using kivhost::render::displayValue;
    using kivhost::render::ToneCurve;
    const double lit = 0.5 * 0.8 * std::sqrt(0.5);  // the default lambert in this light
    struct Case {
        const char* flags;
        double intensity;
        double display;
    } cases[] = {
        // Every lit pixel is equal here, so each is exposed to middle grey whatever the light.
        {"", 1.0, 0.18},
        {"", 1000.0, 0.18},
        {"", 0.001, 0.18},
        {"-toneCurve filmic", 1.0, displayValue(0.18, ToneCurve::Filmic)},
        {"-exposure 1", 1.0, 2 * lit},
        {"-exposure -1 -toneCurve linear", 1.0, lit / 2},
        {"-exposure 1 -toneCurve filmic", 1.0, displayValue(2 * lit, ToneCurve::Filmic)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags \"" << c.flags << "\" intensity " << c.intensity);
        // Only the light's intensity changes between cases. Where no exposure flag is given, the
        // auto-exposed grey at (1, 1) must not depend on it.
        scene.setNumbers(light.get(), "intensity", {c.intensity});
        std::vector<unsigned char> rgba = render(c.flags);
        // An empty picture already recorded a failure in render, so the remaining cases are
        // skipped.
        if (rgba.empty()) return;
        for (int channel : pixelAt(rgba, 1.0, 1.0)) EXPECT_NEAR(channel, c.display * 255, 1);
    }
    std::string error;
    EXPECT_FALSE(run("render -x 64 -y 48 -toneCurve sepia top", nullptr, &error));
    EXPECT_NE(error.find("tone curve"), std::string::npos) << error;
}

TEST_F(RenderScene, BadRequestsFailWithAMessageAndOddScenesStillRender)
{
    struct Case {
        const char* command;
        const char* message;
    } cases[] = {
        {"render -x 0 -y 48 top", "resolution"},
        {"render -x 64 -y -3 top", "resolution"},
        {"render -x 64 -y 48 nowhere", "No camera named 'nowhere'"},
        {"render -x 64 -y 48", "one camera"},
        {"render -x 64 -y 48 -exposure 100 top", "exposure"},
        {"nurbsPlane -w 0", "positive"},
        {"nurbsPlane -d 4", "degree"},
        {"nurbsPlane -u 0", "patches"},
        {"nurbsPlane -ax 0 0 0", "axis"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(run(c.command, nullptr, &error)) << c.command;
        // Messages are matched as substrings, so only the key word of each complaint is fixed.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.command << ": " << error;
    }

    // A mesh without faces, a light and the camera inside a closed box: a picture all the same.
    Scene& scene = Scene::get();
    scene.createMesh("empty", MeshData{});
    scene.createMesh("shell", box(-20, -20, -20, 20, 20, 20));
    scene.createLight("pointLight", "bulb");
    std::vector<unsigned char> rgba = render();
    EXPECT_FALSE(rgba.empty());
}

TEST_F(RenderScene, NurbsPlaneMakesASurfaceThatRaysAndClosestPointQueriesFind)
{
    std::string name;
    // The command's result is the transform name. Its shape is looked up below as "sheetShape".
    ASSERT_TRUE(run("nurbsPlane -w 4 -lr 0.5 -p 1 2 3 -ax 0 1 0 -n sheet", &name));
    EXPECT_EQ(name, "sheet");
    MSelectionList list;
    list.add(MString("sheetShape"));
    MDagPath path;
    ASSERT_TRUE(list.getDagPath(0, path));
    MStatus status;
    MFnNurbsSurface fn(path, &status);
    ASSERT_TRUE(status);
    EXPECT_EQ(fn.degreeU(), 3);
    // The sheet spans x in [-1, 3] and z in [2, 4] at y = 2; moved by 10 along x in the world.
    ASSERT_TRUE(Scene::get().setNumbers(Scene::get().find("sheet").get(), "translate", {10, 0, 0}));
    // After the move, the sheet spans x from 9 to 13. A point 5 above it projects straight down to
    // y 2.
    MPoint c = fn.closestPoint(MPoint(11.5, 7, 3.5), NULL, NULL, true, 0.00001, MSpace::kWorld);
    EXPECT_NEAR(c.x, 11.5, 1e-9);
    EXPECT_NEAR(c.y, 2.0, 1e-9);
    EXPECT_NEAR(c.z, 3.5, 1e-9);
    // (20, 0, 0) lies beyond both edges, so the nearest point is the corner at x 13 and z 2.
    c = fn.closestPoint(MPoint(20, 0, 0), NULL, NULL, true, 0.00001, MSpace::kWorld);
    EXPECT_NEAR(c.x, 13.0, 1e-9);
    EXPECT_NEAR(c.z, 2.0, 1e-9);

    // Outside a render, camera space is world space.
    MFloatVectorArray origins, directions, hits;
    MIntArray flags;
    origins.append(MFloatVector(11, 0, 3));
    directions.append(MFloatVector(0, 1, 0));
    origins.append(MFloatVector(0, 0, 0));
    directions.append(MFloatVector(0, 1, 0));
    // The first ray starts below the sheet and meets it at y 2. The second starts at x 0, outside
    // x 9 to 13, so its flag is 0.
    ASSERT_TRUE(MRenderUtil::raytraceFirstGeometryIntersections(origins, directions, NULL, NULL, hits, flags));
    ASSERT_EQ(flags.length(), 2u);
    EXPECT_EQ(flags[0], 1);
    EXPECT_NEAR(hits[0].y, 2.0f, 1e-5f);
    EXPECT_EQ(flags[1], 0);
    // After this removal there are two origins but only one direction; the mismatch is rejected as
    // an invalid parameter.
    directions.remove(1);
    EXPECT_EQ(MRenderUtil::raytraceFirstGeometryIntersections(origins, directions, NULL, NULL, hits, flags),
              MStatus::kInvalidParameter);
}
