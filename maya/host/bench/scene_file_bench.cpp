// Reading and writing host ASCII scene files of a furnished room's size and of a large
// scene: the text is generated here (subdivided boxes in rows, one lambert per box, a lamp and
// an area light), then read from memory.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "core/scene.h"
#include "scenefile/scene_file.h"

namespace {

// A scene of `boxes` boxes, each a cube of n x n quads per side (6 n^2 faces), with UVs.
std::string generateScene(int boxes, int n)
{
    std::ostringstream s;
    s << "//Maya ASCII 2020 scene\nrequires maya \"2020\";\ncurrentUnit -l centimeter -a degree -t film;\n";
    for (int b = 0; b < boxes; ++b) {
        s << "createNode transform -n \"box" << b << "\";\n\tsetAttr \".t\" -type \"double3\" " << (b % 10) * 3 << " 0 "
          << (b / 10) * 3 << " ;\n\tsetAttr \".r\" -type \"double3\" 0 " << b * 7 % 360 << " 0 ;\n";
        s << "createNode mesh -n \"boxShape" << b << "\" -p \"box" << b << "\";\n";
        // Each side a grid of (n+1)^2 points of its own (seams not welded, as exporters often do).
        int perSide = (n + 1) * (n + 1), points = 6 * perSide;
        s << "\tsetAttr \".uvst[0].uvsn\" -type \"string\" \"map1\";\n";
        s << "\tsetAttr -s " << perSide << " \".uvst[0].uvsp[0:" << perSide - 1 << "]\" -type \"float2\"";
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) s << " " << static_cast<float>(i) / n << " " << static_cast<float>(j) / n;
        s << ";\n\tsetAttr -s " << points << " \".vt[0:" << points - 1 << "]\"";
        const int axes[6][3] = {{0, 1, 2}, {0, 1, 2}, {1, 2, 0}, {1, 2, 0}, {2, 0, 1}, {2, 0, 1}};
        for (int side = 0; side < 6; ++side)
            for (int j = 0; j <= n; ++j)
                for (int i = 0; i <= n; ++i) {
                    double p[3];
                    p[axes[side][0]] = -0.5 + static_cast<double>(i) / n;
                    p[axes[side][1]] = -0.5 + static_cast<double>(j) / n;
                    p[axes[side][2]] = side % 2 ? 0.5 : -0.5;
                    s << "\n\t\t" << p[0] << " " << p[1] << " " << p[2];
                }
        // Edges: per side, horizontal then vertical grid lines.
        int horizontal = n * (n + 1), perSideEdges = 2 * horizontal;
        s << ";\n\tsetAttr -s " << 6 * perSideEdges << " \".ed[0:" << 6 * perSideEdges - 1 << "]\"";
        for (int side = 0; side < 6; ++side) {
            int base = side * perSide;
            for (int j = 0; j <= n; ++j)
                for (int i = 0; i < n; ++i) s << " " << base + j * (n + 1) + i << " " << base + j * (n + 1) + i + 1 << " 0";
            for (int i = 0; i <= n; ++i)
                for (int j = 0; j < n; ++j) s << " " << base + j * (n + 1) + i << " " << base + (j + 1) * (n + 1) + i << " 0";
        }
        int faces = 6 * n * n;
        s << ";\n\tsetAttr -s " << faces << " \".fc[0:" << faces - 1 << "]\" -type \"polyFaces\"";
        for (int side = 0; side < 6; ++side) {
            int e = side * perSideEdges;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    int bottom = e + j * n + i, top = e + (j + 1) * n + i;
                    int left = e + horizontal + i * n + j, right = e + horizontal + (i + 1) * n + j;
                    s << "\n\t\tf 4 " << bottom << " " << right << " " << -top - 1 << " " << -left - 1;
                    int a = j * (n + 1) + i;
                    s << "\n\t\tmu 0 4 " << a << " " << a + 1 << " " << a + n + 2 << " " << a + n + 1;
                }
        }
        s << ";\n";
        s << "createNode lambert -n \"paint" << b << "\";\n\tsetAttr \".c\" -type \"float3\" 0.5 0.4 0.3 ;\n";
        s << "createNode shadingEngine -n \"paint" << b << "SG\";\n";
    }
    s << "createNode transform -n \"lamp\";\ncreateNode pointLight -n \"lampShape\" -p \"lamp\";\n";
    s << "createNode transform -n \"panel\";\ncreateNode areaLight -n \"panelShape\" -p \"panel\";\n";
    for (int b = 0; b < boxes; ++b) {
        s << "connectAttr \"paint" << b << ".oc\" \"paint" << b << "SG.ss\";\n";
        s << "connectAttr \"boxShape" << b << ".iog\" \"paint" << b << "SG.dsm\" -na;\n";
    }
    return s.str();
}

void readScene(benchmark::State& state, int boxes, int n)
{
    std::string text = generateScene(boxes, n);
    std::string error;
    std::ostringstream warnings;
    for (auto _ : state) {
        kivhost::Scene::get().clear();
        if (!kivhost::scenefile::readSceneText(text, "bench.ma", error, warnings)) state.SkipWithError(error.c_str());
    }
    state.counters["faces"] = boxes * 6.0 * n * n;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// A furnished room's size: 56 boxes of 54 faces, 3,024 faces.
void BM_ReadRoomScene(benchmark::State& state) { readScene(state, 56, 3); }
// 100 boxes of 1,014 faces: 101,400 faces.
void BM_ReadLargeScene(benchmark::State& state) { readScene(state, 100, 13); }

void BM_WriteLargeScene(benchmark::State& state)
{
    std::string text = generateScene(100, 13), error;
    std::ostringstream warnings;
    kivhost::Scene::get().clear();
    kivhost::scenefile::readSceneText(text, "bench.ma", error, warnings);
    for (auto _ : state) benchmark::DoNotOptimize(kivhost::scenefile::sceneFileText("bench.ma"));
}

BENCHMARK(BM_ReadRoomScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLargeScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteLargeScene)->Unit(benchmark::kMillisecond);

}  // namespace
