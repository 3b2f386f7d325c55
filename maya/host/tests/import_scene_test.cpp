// Scene-file import into the stand-in's scene: a real OBJ with materials, a glTF file written
// here with a light, a camera and animation, and broken files.
#include <unistd.h>

#include <gtest/gtest.h>

#include "temp_dir.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/scene.h"
#include "import/import.h"

using kivhost::Node;
using kivhost::Scene;

namespace {

const char* const kCornellBox = "/usr/share/doc/embree3/models/cornell_box.obj";

using kivhost::testing::tempPath;

int countType(const std::string& type) {
    int n = 0;
    for (const auto& node : Scene::get().nodes())
        if (node->type->name == type) ++n;
    return n;
}

std::vector<double> numbers(const std::string& node, const std::string& attr) {
    std::vector<double> v;
    auto n = Scene::get().find(node);
    if (n) Scene::get().getNumbers(n.get(), attr, v);
    return v;
}

std::string base64(const std::vector<unsigned char>& in) {
    static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t k = 0; k < in.size(); k += 3) {
        std::uint32_t v = in[k] << 16;
        if (k + 1 < in.size()) v |= in[k + 1] << 8;
        if (k + 2 < in.size()) v |= in[k + 2];
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += k + 1 < in.size() ? digits[(v >> 6) & 63] : '=';
        out += k + 2 < in.size() ? digits[v & 63] : '=';
    }
    return out;
}

template <typename T>
void append(std::vector<unsigned char>& buf, std::initializer_list<T> values) {
    for (T v : values) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        buf.insert(buf.end(), bytes, bytes + sizeof(T));
    }
}

// A glTF 2.0 file with its buffer embedded: a textured quad "Floor" with a red material,
// moving from x 0 to x 2 over one second; a point light "Lamp"; a camera "Cam"; a spot
// light "Spot" looking down.
std::string smallGltf() {
    std::vector<unsigned char> buf;
    append<float>(buf, {-1, 0, 1, 1, 0, 1, 1, 0, -1, -1, 0, -1});  // 0: positions (48)
    append<float>(buf, {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0});      // 48: normals (48)
    append<float>(buf, {0, 0, 1, 0, 1, 1, 0, 1});                  // 96: uvs (32)
    append<std::uint16_t>(buf, {0, 1, 2, 0, 2, 3});                // 128: indices (12)
    append<float>(buf, {0, 1});                                    // 140: key times (8)
    append<float>(buf, {0, 0, 0, 2, 0, 0});                        // 148: translations (24)
    std::ostringstream j;
    j << R"({"asset": {"version": "2.0"},
  "extensionsUsed": ["KHR_lights_punctual"],
  "extensions": {"KHR_lights_punctual": {"lights": [
    {"name": "Lamp", "type": "point", "color": [1, 1, 0.5], "intensity": 2},
    {"name": "Spot", "type": "spot", "color": [1, 1, 1], "intensity": 1,
     "spot": {"innerConeAngle": 0.2, "outerConeAngle": 0.4}}]}},
  "scene": 0,
  "scenes": [{"nodes": [0, 1, 2, 3]}],
  "nodes": [
    {"name": "Floor", "mesh": 0},
    {"name": "Lamp", "translation": [0, 3, 0], "extensions": {"KHR_lights_punctual": {"light": 0}}},
    {"name": "Cam", "camera": 0, "translation": [0, 1, 5]},
    {"name": "Spot", "translation": [0, 4, 0], "rotation": [-0.7071068, 0, 0, 0.7071068],
     "extensions": {"KHR_lights_punctual": {"light": 1}}}],
  "cameras": [{"type": "perspective", "perspective": {"yfov": 0.8, "aspectRatio": 1.5, "znear": 0.1, "zfar": 100}}],
  "materials": [{"name": "Red", "pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1], "metallicFactor": 0}}],
  "meshes": [{"name": "FloorMesh", "primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1, "TEXCOORD_0": 2},
               "indices": 3, "material": 0}]}],
  "animations": [{"channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}}],
                  "samplers": [{"input": 4, "output": 5, "interpolation": "LINEAR"}]}],
  "buffers": [{"byteLength": )"
      << buf.size() << R"(, "uri": "data:application/octet-stream;base64,)" << base64(buf) << R"("}],
  "bufferViews": [
    {"buffer": 0, "byteOffset": 0, "byteLength": 48}, {"buffer": 0, "byteOffset": 48, "byteLength": 48},
    {"buffer": 0, "byteOffset": 96, "byteLength": 32}, {"buffer": 0, "byteOffset": 128, "byteLength": 12},
    {"buffer": 0, "byteOffset": 140, "byteLength": 8}, {"buffer": 0, "byteOffset": 148, "byteLength": 24}],
  "accessors": [
    {"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3", "min": [-1, 0, -1], "max": [1, 0, 1]},
    {"bufferView": 1, "componentType": 5126, "count": 4, "type": "VEC3"},
    {"bufferView": 2, "componentType": 5126, "count": 4, "type": "VEC2"},
    {"bufferView": 3, "componentType": 5123, "count": 6, "type": "SCALAR"},
    {"bufferView": 4, "componentType": 5126, "count": 2, "type": "SCALAR", "min": [0], "max": [1]},
    {"bufferView": 5, "componentType": 5126, "count": 2, "type": "VEC3"}]
})";
    return j.str();
}

class ImportTest : public ::testing::Test {
  protected:
    void SetUp() override { Scene::get().clear(); }
    void TearDown() override { Scene::get().clear(); }
};

}  // namespace

TEST_F(ImportTest, ReadsTheCornellBoxObjWithItsObjectsAndMaterials) {
    ASSERT_TRUE(std::filesystem::exists(kCornellBox)) << "install the Debian package embree-tools";
    const int lamberts = countType("lambert"), engines = countType("shadingEngine");
    std::ostringstream warnings;
    std::string error;
    kivhost::ImportSummary summary;
    ASSERT_TRUE(kivhost::importSceneFile(kCornellBox, error, warnings, &summary)) << error;
    // Nine objects, two of them without faces (the light's faces are commented out): nine
    // transforms, seven meshes; three of the five materials are used.
    EXPECT_EQ(summary.transforms, 9);
    EXPECT_EQ(summary.meshes, 7);
    EXPECT_EQ(summary.materials, 3);
    EXPECT_EQ(countType("mesh"), 7);
    EXPECT_EQ(countType("lambert") - lamberts, 3);
    EXPECT_EQ(countType("shadingEngine") - engines, 3);
    ASSERT_TRUE(Scene::get().find("front_wall"));

    // Objects keep their names as transform + shape pairs at the top of the scene, with their
    // quads and welded corners.
    auto floor = Scene::get().find("floorShape");
    ASSERT_TRUE(floor);
    ASSERT_TRUE(floor->mesh);
    EXPECT_EQ(floor->mesh->faceCount(), 3);
    EXPECT_EQ(floor->mesh->faceCounts[0], 4);
    EXPECT_EQ(floor->mesh->points.size(), 12u);
    ASSERT_EQ(floor->parents.size(), 1u);
    EXPECT_EQ(floor->parents[0]->name, "floor");
    EXPECT_TRUE(floor->parents[0]->parents.empty());
    auto tall = Scene::get().find("tall_blockShape");
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->mesh->faceCount(), 5);
    EXPECT_EQ(tall->mesh->points.size(), 8u);
    int faces = 0;
    for (const auto& n : Scene::get().nodes())
        if (n->mesh) faces += n->mesh->faceCount();
    EXPECT_EQ(faces, 17);

    // Materials: colour from Kd, each in its own shading engine with its objects.
    EXPECT_EQ(numbers("red", "color"), (std::vector<double>{1, 0, 0}));
    auto redSG = Scene::get().find("redSG");
    ASSERT_TRUE(redSG);
    ASSERT_EQ(redSG->members.size(), 1u);
    EXPECT_EQ(redSG->members[0].node->name, "red_wallShape");
    EXPECT_TRUE(redSG->members[0].faces.empty());
}

TEST_F(ImportTest, ReadsAGltfFileWithLightsCameraTextureCoordinatesAndAnimation) {
    auto path = tempPath("small.gltf");
    std::ofstream(path) << smallGltf();
    std::ostringstream warnings;
    std::string error;
    kivhost::ImportSummary summary;
    ASSERT_TRUE(kivhost::importSceneFile(path.string(), error, warnings, &summary)) << error << warnings.str();
    EXPECT_EQ(summary.meshes, 1);
    EXPECT_EQ(summary.materials, 1);
    EXPECT_EQ(summary.lights, 2);
    EXPECT_EQ(summary.cameras, 1);
    EXPECT_EQ(summary.animatedNodes, 1);

    auto floor = Scene::get().find("FloorShape");
    ASSERT_TRUE(floor);
    const kivhost::MeshData& mesh = *floor->mesh;
    EXPECT_EQ(mesh.points.size(), 4u);
    EXPECT_EQ(mesh.faceCount(), 2);  // the file's triangles stay triangles
    ASSERT_EQ(mesh.uvSets.size(), 1u);
    EXPECT_EQ(mesh.uvSets[0].name, "map1");
    EXPECT_EQ(mesh.uvSets[0].u.size(), 4u);
    ASSERT_EQ(mesh.normalIds.size(), 6u);
    for (int id : mesh.normalIds) EXPECT_FLOAT_EQ(mesh.normals.at(id)[1], 1.0f);

    auto red = Scene::get().find("Red");
    ASSERT_TRUE(red);
    EXPECT_EQ(red->type->name, "lambert");
    EXPECT_EQ(numbers("Red", "color"), (std::vector<double>{1, 0, 0}));

    // The light node becomes the light's transform; the colour keeps its hue.
    auto lampShape = Scene::get().find("LampShape");
    ASSERT_TRUE(lampShape);
    EXPECT_EQ(lampShape->type->name, "pointLight");
    EXPECT_EQ(lampShape->parents[0]->name, "Lamp");
    EXPECT_EQ(numbers("Lamp", "translate"), (std::vector<double>{0, 3, 0}));
    std::vector<double> c = numbers("LampShape", "color");
    ASSERT_EQ(c.size(), 3u);
    EXPECT_NEAR(c[0], 1.0, 1e-6);
    EXPECT_NEAR(c[2], 0.5, 1e-6);
    EXPECT_GT(numbers("LampShape", "intensity").at(0), 0.0);

    auto spot = Scene::get().find("SpotShape");
    ASSERT_TRUE(spot);
    EXPECT_EQ(spot->type->name, "spotLight");
    EXPECT_NEAR(numbers("Spot", "rotate").at(0), -M_PI / 2, 1e-5);
    EXPECT_GT(numbers("SpotShape", "coneAngle").at(0), 0.0);

    auto cam = Scene::get().find("CamShape");
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->type->name, "camera");
    EXPECT_EQ(numbers("Cam", "translate"), (std::vector<double>{0, 1, 5}));
    // A 1.2 radian horizontal angle on the default 36 mm film back.
    EXPECT_NEAR(numbers("CamShape", "focalLength").at(0), 1.41732 * 25.4 / 2 / std::tan(0.6), 1e-4);

    // One second of animation is 24 frames: keys at 0 and 24, playback range set to them.
    auto floorT = Scene::get().find("Floor");
    ASSERT_TRUE(floorT);
    auto keys = floorT->animCurves.find("translateX");
    ASSERT_NE(keys, floorT->animCurves.end());
    ASSERT_EQ(keys->second.size(), 2u);
    EXPECT_DOUBLE_EQ(keys->second[1].frame, 24.0);
    EXPECT_DOUBLE_EQ(keys->second[1].value, 2.0);
    EXPECT_DOUBLE_EQ(Scene::get().minFrame(), 0.0);
    EXPECT_DOUBLE_EQ(Scene::get().maxFrame(), 24.0);
}

TEST_F(ImportTest, ReadsAColladaFileWithADirectionalLightAndACamera) {
    const std::string path = std::string(KIV_SOURCE_DIR) + "/maya/host/tests/data/small_scene.dae";
    std::ostringstream warnings;
    std::string error;
    kivhost::ImportSummary summary;
    ASSERT_TRUE(kivhost::importSceneFile(path, error, warnings, &summary)) << error;
    EXPECT_EQ(summary.meshes, 1);
    EXPECT_EQ(summary.lights, 1);
    EXPECT_EQ(summary.cameras, 1);
    EXPECT_EQ(numbers("triNode", "translate"), (std::vector<double>{0, 1, 0}));
    auto sun = Scene::get().find("sunNodeShape");
    ASSERT_TRUE(sun);
    EXPECT_EQ(sun->type->name, "directionalLight");
    EXPECT_NEAR(numbers("sunNode", "rotate").at(0), -M_PI / 4, 1e-6);
    EXPECT_EQ(numbers("sunNodeShape", "color"), (std::vector<double>{1, 0.5, 0.5}));
    EXPECT_EQ(numbers("sunNodeShape", "intensity"), (std::vector<double>{1}));
    // A 60 degree horizontal angle on the default film back.
    EXPECT_NEAR(numbers("camNodeShape", "focalLength").at(0), 1.41732 * 25.4 / 2 / std::tan(M_PI / 6), 1e-4);
    EXPECT_EQ(numbers("camNode", "translate"), (std::vector<double>{0, 0, 5}));
}

TEST_F(ImportTest, RefusesBrokenFilesWithAMessageAndLeavesTheSceneAlone) {
    std::string gltf = smallGltf();
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty.obj", ""},
        {"garbage.fbx", std::string("Kaydara FBX Binary  \0\x1a\0\xff\xff\xff\xff garbage", 35)},
        {"cut.gltf", gltf.substr(0, gltf.size() / 2)},
        {"bad_index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99\n"},
        {"not_a_scene.dae", "<?xml version=\"1.0\"?><COLLADA><library_geometries>"},
    };
    const std::size_t before = Scene::get().nodes().size();
    for (const auto& c : cases) {
        auto path = tempPath(c.name);
        std::ofstream(path, std::ios::binary) << c.content;
        std::ostringstream warnings;
        std::string error;
        EXPECT_FALSE(kivhost::importSceneFile(path.string(), error, warnings)) << c.name;
        EXPECT_NE(error.find("file -import: cannot read"), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(Scene::get().nodes().size(), before) << c.name;
    }
    std::string error;
    std::ostringstream warnings;
    EXPECT_FALSE(kivhost::importSceneFile(tempPath("missing.obj").string(), error, warnings));
    EXPECT_NE(error.find("cannot find"), std::string::npos) << error;
}

// Files that make the scene library expand without bound, crash or allocate gigabytes:
// instance cycles, exponential instancing, an accessor past its array, a node with two
// parents, a binary glTF chunk longer than the file (maya/host/tests/data/hostile, written by
// make_hostile.py), and hierarchies tens of thousands of levels deep (written here). Each is
// refused with the file named, in bounded time, and the scene is left alone.
TEST_F(ImportTest, RefusesHostileFilesInBoundedTimeAndMemory) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(KIV_SOURCE_DIR "/maya/host/tests/data/hostile"))
        if (entry.path().extension() != ".py") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    const int depth = 30000;
    std::ostringstream gltf;
    gltf << R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [)";
    for (int k = 0; k < depth; ++k) gltf << R"({"children": [)" << k + 1 << "]},";
    gltf << "{}]}";
    files.push_back(tempPath("deep.gltf"));
    std::ofstream(files.back()) << gltf.str();
    std::ostringstream dae;
    dae << R"(<?xml version="1.0"?><COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">)"
        << R"(<library_visual_scenes><visual_scene id="s">)";
    for (int k = 0; k < depth; ++k) dae << "<node id=\"n" << k << "\">";
    for (int k = 0; k < depth; ++k) dae << "</node>";
    dae << R"(</visual_scene></library_visual_scenes><scene><instance_visual_scene url="#s"/></scene></COLLADA>)";
    files.push_back(tempPath("deep.dae"));
    std::ofstream(files.back()) << dae.str();

    const std::size_t before = Scene::get().nodes().size();
    for (const auto& file : files) {
        std::ostringstream warnings;
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = kivhost::importSceneFile(file.string(), error, warnings);
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 120.0) << file;  // a hang would run into the test timeout; sanitizers slow this
        if (file.filename() == "gltf_shared_child.gltf") {
            // The library reads a node with two parents as two copies: nothing to refuse.
            EXPECT_TRUE(ok) << error;
            Scene::get().clear();
            continue;
        }
        EXPECT_FALSE(ok) << file;
        EXPECT_NE(error.find("file -import: cannot read \"" + file.string() + "\""), std::string::npos)
            << file << ": " << error;
        // Structure that is checked before the library reads the file.
        const std::map<std::string, std::string> reasons = {
            {"collada_self_instance.dae", "a node instances itself or one of its parents"},
            {"collada_parent_instance.dae", "a node instances itself or one of its parents"},
            {"collada_exponential.dae", "its node instances expand to more than 1048576 nodes"},
            {"glb_huge_chunk.glb", "the binary glTF's header promises more data than the file holds"},
        };
        auto reason = reasons.find(file.filename().string());
        if (reason != reasons.end()) {
            EXPECT_NE(error.find(reason->second), std::string::npos) << error;
        }
        EXPECT_EQ(Scene::get().nodes().size(), before) << file;
    }
}

// A Collada file of lights only: the library marks it incomplete and adds a mesh of its own;
// the lights it has a place for are imported, the others reported.
TEST_F(ImportTest, ReadsAColladaFileThatHasOnlyLights) {
    const char* const lights = "/usr/share/assimp/models/Collada/lights.dae";
    if (!std::filesystem::exists(lights)) GTEST_SKIP() << "needs the assimp-testmodels package";
    std::ostringstream warnings;
    std::string error;
    kivhost::ImportSummary summary;
    ASSERT_TRUE(kivhost::importSceneFile(lights, error, warnings, &summary)) << error;
    EXPECT_EQ(summary.meshes, 0);
    EXPECT_EQ(countType("mesh"), 0);
    EXPECT_EQ(summary.lights, 4);
    const std::pair<const char*, const char*> kinds[] = {
        {"LampShape", "pointLight"}, {"SunShape", "directionalLight"}, {"SpotShape", "spotLight"}};
    for (const auto& [name, type] : kinds) {
        auto light = Scene::get().find(name);
        ASSERT_TRUE(light) << name;
        EXPECT_EQ(light->type->name, type) << name;
    }
    EXPECT_NE(warnings.str().find("light \"Hemi\" of a kind the host has no light for"), std::string::npos)
        << warnings.str();
}
