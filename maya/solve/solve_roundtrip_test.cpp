// The written script runs in the real solver and its result file reads back: the formats of
// both sides meet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/float_texture.h"
#include "maya/solve/float_textures.h"
#include "maya/solve/result_reader.h"
#include "maya/solve/script_writer.h"
#include "maya/solve/solver_process.h"

namespace kiv::solve {
namespace {

namespace fs = std::filesystem;

// A closed unit cube of six quads, normals outwards.
MeshRecord cube() {
    MeshRecord m;
    m.name = "cubeShape";
    m.visitIndex = 3;
    m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                   {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    m.initial = {0, "cubeSG"};
    // Each face lists its corners in the winding whose normal points out of the cube.
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    // No normal or UV indices are given, so the surfaces carry positions only.
    for (const auto& f : faces) m.polygons.push_back({{f[0], f[1], f[2], f[3]}, {}, {}, -1});
    return m;
}

TEST(SolveRoundTrip, KivBatchSolvesTheWrittenScriptAndTheResultReadsBack) {
    // The process id keeps concurrent runs apart, and the space in the name puts a spaced path
    // through the solver.
    const fs::path dir = fs::temp_directory_path() / ("kiv round trip " + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string script = (dir / "out.kvb").string(), result = (dir / "out.kve").string();
    SolveArguments args;
    args.interval = 0.25f;
    args.convergence = 0.5f;
    args.maxShootCount = 20;
    args.directLightShoot = 1;
    args.indirectLightShoot = 1;
    ExportState state;
    std::FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The writes follow the script's order: header, surface stack, materials, meshes, end of
    // surfaces, lights, instance counts, solve tail.
    ScriptWriter w(f);
    w.header(args);
    w.surfaceStack();
    // The positional fields are name, diffuse, specular, transparency, emission, reflectivity,
    // shininess and refraction index.
    w.material({"cubeSG", {0.7f, 0.7f, 0.7f}, {}, {}, 0, 0, 0});
    EXPECT_EQ(writeMeshPolygons(w, cube(), args, state), 6);
    w.endSurfaces();
    // The light sits at y = 3, above the top face at y = 1.
    w.pointLight({{5, 5, 5}, {0.5, 3.0, 0.5}}, state);
    w.instanceCounts();
    w.solveTail(state, dir.string() + "/");
    // The file is closed before the solver starts, so the whole script is on disk.
    std::fclose(f);

    const RunOutcome run = runProgram(KIV_BATCH_EXE, {KIV_BATCH_EXE, "--quiet", script, result});
    ASSERT_TRUE(run.ok) << run.message;
    std::ifstream in(result);
    std::stringstream text;
    text << in.rdbuf();
    ResultData r;
    std::string error;
    ASSERT_TRUE(readResult(text.str(), r, error)) << error;
    // Each of the six quads comes back with its own surface index, in write order.
    EXPECT_EQ(r.surfaceIndices, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // The mesh has six faces of four corners. With every index returned, no polygon is rejected.
    EXPECT_TRUE(findRejectedPolygons({{"cubeShape", {4, 4, 4, 4, 4, 4}}}, r.surfaceIndices).empty());
    // 24 texture coordinates, one per corner: 6 × 4.
    EXPECT_EQ(r.coordinateCounts, std::vector<int>{24});
    ASSERT_EQ(r.maps.size(), 1u);
    std::vector<MadeTexture> made;
    std::string description;
    ASSERT_TRUE(makeFloatTextures(r.maps, r.texels, made, description, error)) << error;
    KivColor maximum;
    made[0].texture->GetMaximum(maximum);
    EXPECT_GT(maximum.r, 0.0f);  // the top face is lit
    EXPECT_TRUE(removeFiles({script, result}).empty());
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kiv::solve
