// The shader node inside the stand-in host: rendered scenes with a plane, a caster above it
// and one directional light.
#include <gtest/gtest.h>
#include <maya/MImage.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "core/plugins.h"
#include "core/scene.h"
#include "maya/host/tests/mesh_shapes.h"
#include "mel/mel.h"

namespace {

using kivhost::MeshData;
using kivhost::NodePtr;
using kivhost::Scene;

const double kPi = 3.14159265358979323846;

using kivhost::testing::box;
using kivhost::testing::quad;

// Sets a numeric attribute of a node by name.
void set(const std::string& node, const std::string& attribute, std::vector<double> values)
{
    Scene& scene = Scene::get();
    NodePtr n = scene.find(node);
    ASSERT_TRUE(n) << node;
    ASSERT_TRUE(scene.setNumbers(n.get(), attribute, values)) << node << "." << attribute;
}

bool mel(const std::string& text, std::string* out = nullptr)
{
    kivhost::mel::Value result;
    std::string error;
    bool ok = kivhost::mel::execute(text, result, error);
    EXPECT_TRUE(ok) << text << ": " << error;
    if (out) *out = result.asString();
    return ok;
}

// A plane at y = 0 shaded by the shader node "shadow" (colour 0.8 0.6 0.4), a light shining
// along (1, -1, 0) and a camera 10 above looking down (image top toward -z).
class ShadowScene : public ::testing::Test {
  protected:
    void SetUp() override
    {
        std::string name, error;
        ASSERT_TRUE(kivhost::loadPlugin(std::string(KIV_MAYA_BIN_DIR) + "/VOR_surfaceShader.so", name, error))
            << error;
        Scene& scene = Scene::get();
        scene.clear();
        workspace = std::filesystem::temp_directory_path() / ("kiv_surf_" + std::to_string(::getpid()));
        std::filesystem::create_directories(workspace);
        scene.workspaceRoot = workspace.string() + "/";

        plane = scene.createMesh("plane", quad(6));
        shader = scene.createShader("VOR_surfaceShader", "shadow", "shadowSG");
        ASSERT_TRUE(shader);
        scene.assign(scene.find("shadowSG").get(), plane.get());
        set("shadow", "InputColor", {0.8, 0.6, 0.4});

        NodePtr light = scene.createLight("directionalLight", "sun");
        // Rotated so that the light's -z axis points along (1, -1, 0); it casts shadows.
        scene.setTransform(light->parents[0], {0, 5, 0}, {-kPi / 4, -kPi / 2, 0});
        scene.setNumbers(light.get(), "useRayTraceShadows", {1});

        NodePtr camera = scene.createCamera("top");
        scene.setTransform(camera->parents[0], {0, 10, 0}, {-kPi / 2, 0, 0});
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(workspace, ec);
    }

    // Renders and returns the pixel where the world point (x, 0, z) appears.
    struct Picture {
        std::vector<unsigned char> rgba;
        unsigned width = 0, height = 0;
        std::array<int, 3> at(double x, double z)
        {
            const double tanX = 1.41732 * 25.4 / 70.0, tanY = tanX * height / width;
            const double sx = x / (10 * tanX), sy = -z / (10 * tanY);
            const unsigned px = unsigned((sx + 1) / 2 * width), py = unsigned((1 - sy) / 2 * height);
            if (px >= width || py >= height) return {-1, -1, -1};
            const unsigned char* p = &rgba[(py * width + px) * 4];
            return {p[0], p[1], p[2]};
        }
    };
    Picture render()
    {
        Picture pic;
        std::string path;
        if (!mel("render -x 32 -y 24 -exposure 0 top", &path)) return pic;
        EXPECT_EQ(path, workspace.string() + "/images/top.png");
        MImage image;
        EXPECT_TRUE(image.readFromFile(path.c_str()));
        image.getSize(pic.width, pic.height);
        if (image.depth() != 4 || !image.pixels()) {
            ADD_FAILURE() << "the picture does not read as RGBA bytes";
            pic.width = pic.height = 0;
            return pic;
        }
        pic.rgba.assign(image.pixels(), image.pixels() + std::size_t(pic.width) * pic.height * 4);
        EXPECT_EQ(pic.width, 32u);
        EXPECT_EQ(pic.height, 24u);
        return pic;
    }

    std::filesystem::path workspace;
    NodePtr plane, shader;
};

const std::array<int, 3> kInput{204, 153, 102}, kBlack{0, 0, 0};

}  // namespace

TEST_F(ShadowScene, ShadowOfABoxIsDarkAndTheRestKeepsTheInputColour)
{
    Scene::get().createMesh("block", box(-1, 1, -1, 1, 2, 1));
    // The renderer's own shadow fractions, and the node's ray-cast test (the box is shaded by
    // another shader, so it casts), both with and without the exact closest-point stage.
    for (auto [special, boxOnly] : {std::pair{0.0, 1.0}, {1.0, 1.0}, {1.0, 0.0}}) {
        SCOPED_TRACE(testing::Message() << "SpecialCastShadow " << special << " BoundingBoxIntersection " << boxOnly);
        set("shadow", "SpecialCastShadow", {special});
        set("shadow", "BoundingBoxIntersection", {boxOnly});
        Picture pic = render();
        if (!pic.width) return;
        // The light goes along (1, -1, 0): the box throws its shadow over x in [0, 3].
        EXPECT_EQ(pic.at(2.2, 0.0), kBlack);
        EXPECT_EQ(pic.at(1.6, -0.5), kBlack);
        EXPECT_EQ(pic.at(-3.0, 2.0), kInput);
        EXPECT_EQ(pic.at(4.0, 0.0), kInput);
        EXPECT_EQ(pic.at(2.0, 2.5), kInput);
    }
}

TEST_F(ShadowScene, OnlyQualifiedCastersBlockInTheRayCastTest)
{
    Scene& scene = Scene::get();
    NodePtr block = scene.createMesh("block", box(-1, 1, -1, 1, 2, 1));
    set("shadow", "SpecialCastShadow", {1});

    // Not seen in reflections: never a caster, although the renderer reports its shadow.
    set("blockShape", "visibleInReflections", {0});
    Picture pic = render();
    if (!pic.width) return;
    EXPECT_EQ(pic.at(2.2, 0.0), kInput);
    set("blockShape", "visibleInReflections", {1});

    // Shaded by the shader itself: it receives shadows but does not cast them.
    scene.assign(scene.find("shadowSG").get(), block.get());
    pic = render();
    EXPECT_EQ(pic.at(2.2, 0.0), kInput);
}

TEST_F(ShadowScene, NurbsCasterBlocksByItsClosestPoint)
{
    std::string name;
    ASSERT_TRUE(mel("nurbsPlane -w 2 -p 0 1.5 0 -ax 0 1 0 -n lid", &name));
    set("shadow", "SpecialCastShadow", {1});
    set("shadow", "BoundingBoxIntersection", {0});
    Picture pic = render();
    if (!pic.width) return;
    // A flat square at height 1.5 over x, z in [-1, 1]: shadow over x in [0.5, 2.5].
    EXPECT_EQ(pic.at(1.5, 0.0), kBlack);
    EXPECT_EQ(pic.at(-2.0, 0.0), kInput);
    EXPECT_EQ(pic.at(3.5, 0.0), kInput);
}
