// The software render through kivhost's dependency graph, as the bundled example wires it for
// its render: every material's shading group takes a VOR_surfaceShader whose "InputColor"
// comes from a VOR_floatTexture looked up through a uvChooser, so each pixel stores the
// shading inputs and the UV and pulls "outColor" through three computed nodes.
//   CornellBox: the example's box (17 quads from examples/cornell_box.obj).
//   House: six walls of 50 x 50 quads (15,000 polygons) around a light.
// Each at 640 x 480, and at 160 x 120 for instruction counts under callgrind.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/plugins.h"
#include "core/scene.h"
#include "mel/mel.h"

namespace {

using kivhost::Scene;

void mel(const std::string& text)
{
    kivhost::mel::Value result;
    std::string error;
    if (!kivhost::mel::execute(text, result, error)) throw std::runtime_error(text + ": " + error);
}

void prepare()
{
    Scene& scene = Scene::get();
    scene.clear();
    static const std::filesystem::path workspace =
        std::filesystem::temp_directory_path() / ("kiv_render_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(workspace);
    scene.workspaceRoot = workspace.string() + "/";
    auto& path = kivhost::pluginPath();
    if (std::find(path.begin(), path.end(), KIV_MAYA_BIN_DIR) == path.end()) path.push_back(KIV_MAYA_BIN_DIR);
    mel("loadPlugin VOR_hostNodes; loadPlugin VOR_surfaceShader");
}

// A float texture behind a uvChooser that every shape feeds with its first UV set, and one
// surface shader per shading group.
void wireRender(const std::vector<std::string>& groups, const std::vector<std::string>& shapes)
{
    mel("createNode VOR_floatTexture -name energy; createNode uvChooser -name chooser;"
        "connectAttr chooser.outUv energy.uvCoord");
    for (std::size_t i = 0; i < shapes.size(); ++i)
        mel("connectAttr " + shapes[i] + ".uvSet[0].uvSetName chooser.uvSets[" + std::to_string(i) + "]");
    for (const std::string& group : groups) {
        const std::string shader = group + "Render";
        mel("shadingNode -asShader VOR_surfaceShader -name " + shader + "; connectAttr energy.outColor " + shader +
            ".InputColor; setAttr " + shader + ".InputColorIntensity -type double3 0.7 0.5 0.3; connectAttr -f " +
            shader + ".outColor " + group + ".surfaceShader");
    }
}

// The render of the camera "eye" at the benchmark's width and height.
std::string renderCall(const benchmark::State& state)
{
    return "render -x " + std::to_string(state.range(0)) + " -y " + std::to_string(state.range(1)) + " eye";
}

void BM_RenderCornellBox(benchmark::State& state)
{
    prepare();
    mel(std::string("file -i \"") + KIV_SOURCE_DIR + "/examples/cornell_box.obj\"");
    wireRender({"whiteSG", "redSG", "greenSG"},
               {"floorShape", "ceilingShape", "backShape", "rightShape", "leftShape", "shortShape", "tallShape"});
    mel("pointLight -name boxLight -intensity 1000; setAttr boxLight.translate 278 538.8 279.5;"
        "camera -name eye; setAttr eye.translate 278 273 -800; rotate 0 180 0 eye");
    const std::string render = renderCall(state);
    for (auto _ : state) mel(render);
}
BENCHMARK(BM_RenderCornellBox)->Args({640, 480})->Args({160, 120})->Unit(benchmark::kMillisecond)->Iterations(3);

// A wall of n x n unit quads in the XY plane at z, facing +z or -z, with UVs.
kivhost::MeshData wall(int n, double size, const std::array<double, 3>& origin, int axis, bool flip)
{
    kivhost::MeshData m;
    kivhost::MeshData::UVSet uv;
    uv.name = "map1";
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            std::array<double, 3> p = origin;
            const int a = (axis + 1) % 3, b = (axis + 2) % 3;
            p[std::size_t(a)] += size * i / n;
            p[std::size_t(b)] += size * j / n;
            m.points.push_back(p);
            uv.u.push_back(float(i) / float(n));
            uv.v.push_back(float(j) / float(n));
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int v0 = j * (n + 1) + i, v1 = v0 + 1, v2 = v1 + n + 1, v3 = v0 + n + 1;
            m.faceCounts.push_back(4);
            if (flip)
                m.faceVertices.insert(m.faceVertices.end(), {v0, v3, v2, v1});
            else
                m.faceVertices.insert(m.faceVertices.end(), {v0, v1, v2, v3});
        }
    uv.uvIds = m.faceVertices;
    m.uvSets.push_back(uv);
    m.currentUVSet = "map1";
    return m;
}

void BM_RenderHouse(benchmark::State& state)
{
    prepare();
    Scene& scene = Scene::get();
    const int n = 50;
    const double s = 10.0;
    std::vector<std::string> groups, shapes;
    for (int w = 0; w < 6; ++w) {
        const int axis = w % 3;
        std::array<double, 3> origin{0, 0, 0};
        if (w >= 3) origin[std::size_t(axis)] = s;
        const std::string name = "wall" + std::to_string(w);
        kivhost::NodePtr shape = scene.createMesh(name, wall(n, s, origin, axis, w >= 3));
        const std::string group = name + "SG";
        scene.createShadingEngine(group);
        scene.assign(scene.find(group).get(), shape.get());
        groups.push_back(group);
        shapes.push_back(shape->name);
    }
    wireRender(groups, shapes);
    mel("pointLight -name lamp; setAttr lamp.translate 5 8 5;"
        "camera -name eye; setAttr eye.translate 5 5 9.5");
    const std::string render = renderCall(state);
    for (auto _ : state) mel(render);
}
BENCHMARK(BM_RenderHouse)->Args({640, 480})->Args({160, 120})->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
