// Scenario tests: the solve command run inside kivhost on small scenes. Most runs use a copy
// of the plug-in next to a stand-in solver (a small shell script) that keeps the script it
// was given and answers with a prepared result file; the rest run the real KivBatch.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct HostRun {
    int status = -1;
    std::string out;
    std::string err;
    // The text the MEL scripts print between "RESULT<" and ">".
    std::string result() const {
        const auto b = out.find("RESULT<");
        const auto e = out.find(">END", b);
        return b == std::string::npos || e == std::string::npos ? "<none>"
                                                                : out.substr(b + 7, e - b - 7);
    }
};

HostRun runHost(const std::vector<std::string>& args, const fs::path& logDir) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const fs::path out = logDir / "host.out", err = logDir / "host.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    HostRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = readFile(out);
    run.err = readFile(err);
    return run;
}

// The prepared result: the result lines of `indices` surfaces, an atlas of w x h texels of
// value 0.5 and one group per entry of `groups` (coordinate count, 199 flag).
std::string cannedResult(const std::vector<int>& indices, int w, int h,
                         const std::vector<std::pair<int, int>>& groups) {
    std::ostringstream r;
    r << "0 1\n2 \n";
    for (int i : indices) r << "55 " << i << "\n";
    r << "72 " << indices.size() << "\n187\n190 " << w << "\n192 " << h << "\n194 3\n189 1\n";
    for (int i = 0; i < w * h; ++i) r << "399 0.500000 0.250000 " << (i % 2 ? 1.0 : 0.0) << "\n";
    r << "71 " << groups.size() << "\n";
    for (const auto& [count, flag] : groups) {
        r << "197 " << count << "\n199 " << flag << "\n";
        if (flag)
            for (int i = 0; i < count; ++i) r << "399 " << (i % 4) * 0.25 << " 0.5\n";
    }
    return r.str();
}

// Loads the plug-in named by the placeholder @PLUGIN@ and solves.
const char* const kRun =
    "loadPlugin \"@PLUGIN@\";\n"
    "string $r = `VOR_generateFloatTextureCmd 10 2.5 0.5 50 1 1 4 16 1 2 0 \"ftexA ftexB\"`;\n"
    "print (\"RESULT<\" + $r + \">END\\n\");\n";

class SolveScenario : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kiv solve scenario " + std::to_string(getpid()));
        fs::remove_all(root_);
        workspace_ = root_ / "work space";
        plugins_ = root_ / "plugins";
        fs::create_directories(workspace_);
        fs::create_directories(plugins_);
        // A copy of the plug-in finds the stand-in solver beside itself.
        fs::copy_file(fs::path(KIV_MAYA_BIN_DIR) / "VOR_generateFloatTexture.so",
                      plugins_ / "VOR_generateFloatTexture.so");
        std::ofstream(plugins_ / "KivBatch")
            << "#!/bin/sh\n"
               "dir=$(dirname \"$0\")\n"
               "cp \"$1\" \"$dir/seen.kvb\"\n"
               "if [ -f \"$dir/canned.kve\" ]; then cp \"$dir/canned.kve\" \"$2\"; fi\n"
               "exit $(cat \"$dir/status\" 2>/dev/null || echo 0)\n";
        fs::permissions(plugins_ / "KivBatch", fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(root_); }

    void canned(const std::string& text) { std::ofstream(plugins_ / "canned.kve") << text; }

    // Runs the scene MEL followed by `tail` in kivhost, with the plug-ins of `pluginDir`.
    HostRun run(const std::string& scene, const std::vector<std::string>& imports = {},
                const std::string& tail = kRun, fs::path pluginDir = {}) {
        if (pluginDir.empty()) pluginDir = plugins_;
        std::string text = scene + "\n" + tail;
        const std::string plugin = (pluginDir / "VOR_generateFloatTexture.so").string();
        for (auto p = text.find("@PLUGIN@"); p != std::string::npos; p = text.find("@PLUGIN@"))
            text.replace(p, 8, plugin);
        std::ofstream(workspace_ / "test.mel") << text;
        std::vector<std::string> args{KIV_HOST_EXE, "--workspace", workspace_.string(),
                                      "--plugin-path", pluginDir.string()};
        for (const std::string& f : imports)
            args.insert(args.end(), {"--import", (fs::path(KIV_SOLVE_TESTDATA) / "scenes" / f).string()});
        args.push_back((workspace_ / "test.mel").string());
        return runHost(args, root_);
    }
    std::string seenScript() const { return readFile(plugins_ / "seen.kvb"); }

    fs::path root_, workspace_, plugins_;
};

const char* const kCube = "polyCube -n box;\n";
const char* const kPointLight = "pointLight -n lamp -i 2;\n";

TEST_F(SolveScenario, MeshesWithoutLightEndTheScriptAndDoNotSolve) {
    const HostRun r = run(kCube);
    EXPECT_EQ(r.result(), "Error: No Object or No Light.\n") << r.out << r.err;
    const std::string script = readFile(workspace_ / "out.kvb");
    EXPECT_TRUE(script.ends_with("SurfaceGetInstanceCount 69\nLightGetInstanceCount 129\n"
                                 "MapEnd 267\nSurfaceEnd 224\nLightEnd 248\n"))
        << script;
    EXPECT_FALSE(fs::exists(plugins_ / "seen.kvb"));
}

TEST_F(SolveScenario, WrongArgumentCountLeavesAnEmptyScript) {
    const HostRun r = run(kCube, {},
                          "loadPlugin \"@PLUGIN@\";\n"
                          "string $r = `VOR_generateFloatTextureCmd 1 2 3`;\n"
                          "print (\"RESULT<\" + $r + \">END\\n\");\n");
    EXPECT_EQ(r.result(), "Error: Please Set Arguments.\n") << r.out << r.err;
    EXPECT_TRUE(fs::exists(workspace_ / "out.kvb"));
    EXPECT_EQ(fs::file_size(workspace_ / "out.kvb"), 0u);
}

TEST_F(SolveScenario, ImageNodeWithoutImageWritesNoLight) {
    const HostRun r = run(std::string(kCube) + kPointLight +
                          "createNode VOR_hdriTexture -n sky;\n"
                          "connectAttr -f sky.outColor lampShape.color;\n");
    EXPECT_EQ(r.result(), "Error: No Object or No Light.\n") << r.out << r.err;
    const std::string script = readFile(workspace_ / "out.kvb");
    EXPECT_EQ(script.find("LightInstanciate"), std::string::npos) << script;
}

TEST_F(SolveScenario, EnvironmentLightWritesRawBytesAndTheModeLine) {
    const std::string sky = (fs::path(KIV_SOURCE_DIR) / "examples" / "window_sky.hdr").string();
    const std::string scene = std::string(kPointLight) +
                              "createNode VOR_hdriTexture -n sky;\n"
                              "setAttr -type \"string\" sky.fileTextureName \"" + sky + "\";\n"
                              "setAttr \"sky.ScalingOn \" 1;\n"
                              "setAttr sky.ScaleR 2;\n"
                              "connectAttr -f sky.outColor lampShape.color;\n";
    // Without a mesh: the registries are ended, the light registry is left to the light.
    HostRun r = run(scene);
    EXPECT_EQ(r.result(), "Error: No Object or No Light.\n") << r.out << r.err;
    std::string script = readFile(workspace_ / "out.kvb");
    EXPECT_NE(script.find("HDRILightInstanciate 390 2.000000 1.000000 1.000000 "), std::string::npos)
        << script;
    EXPECT_NE(script.find(" " + sky + " \x01 \x02 4 16 " + std::string(1, '\0') + "\n"),
              std::string::npos) << script;
    EXPECT_TRUE(script.ends_with("MapEnd 267\nSurfaceEnd 224\n")) << script;
    // With a mesh the solve starts, the mode byte 16 first.
    canned(cannedResult({0, 1, 2, 3, 4, 5}, 1, 1, {{24, 1}}));
    r = run(std::string(kCube) + scene);
    script = seenScript();
    EXPECT_NE(script.find("LightGetInstanceCount 129\nRadiositySetCurrentMode 328 \x10\n"
                          "LightmapSetNumComponents 181 4\n"),
              std::string::npos) << script;
}

TEST_F(SolveScenario, PolygonsOfAMeshBecomeSurfaceLines) {
    canned(cannedResult({0, 1}, 1, 1, {{7, 1}}));
    const HostRun r = run(std::string(kPointLight), {"shapes.obj"});
    const std::string script = seenScript();
    // The triangle: three corners given, the fourth all zeros; no energy shader: diffuse 0.5.
    EXPECT_NE(script.find("AttributeSetDiffuse 159 0.500000 0.500000 0.500000\n"), std::string::npos);
    const auto tri = script.find("SurfaceInstanciate 55 1 ");
    ASSERT_NE(tri, std::string::npos) << script;
    std::istringstream line(script.substr(tri, script.find('\n', tri) - tri));
    std::vector<std::string> w;
    for (std::string x; line >> x;) w.push_back(x);
    ASSERT_EQ(w.size(), 40u);  // name, code and 38 numbers
    EXPECT_EQ(w[5], "3");
    for (int i : {15, 16, 17, 27, 28, 29, 36, 37}) EXPECT_EQ(w[std::size_t(i)], "0.000000") << i;
    EXPECT_EQ(w[38], "10.000000");
    // Two surface lines: the pentagon is skipped, then deleted from the mesh.
    std::size_t surfaces = 0;
    for (auto p = script.find("SurfaceInstanciate"); p != std::string::npos;
         p = script.find("SurfaceInstanciate", p + 1))
        ++surfaces;
    EXPECT_EQ(surfaces, 2u);
    EXPECT_NE(r.out.find("Bad Shape: shapesShape.f[1]"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.result().find("DoIt: "), std::string::npos) << r.out << r.err;
}

TEST_F(SolveScenario, SurveyShaderGivesFlag64AndTheSurveyInterval) {
    canned(cannedResult({0, 1, 2, 3, 4, 5}, 1, 1, {{24, 1}}));
    run(std::string(kCube) + kPointLight +
        "shadingNode -asShader lambert -n surveyMat;\n"
        "sets -renderable true -noSurfaceShader true -empty -name surveySG;\n"
        "connectAttr -f surveyMat.outColor surveySG.surfaceShader;\n"
        "shadingNode -asShader VOR_surveyShader -n survey;\n"
        "connectAttr -f survey.outColor surveyMat.color;\n"
        "sets -e -forceElement surveySG box;\n");
    const std::string script = seenScript();
    EXPECT_NE(script.find("SurfaceSetFlags 66 64\nSurfaceSetAttributeName 62 surveySG\n"),
              std::string::npos) << script;
    EXPECT_NE(script.find(" 2.500000 1\n"), std::string::npos);
    EXPECT_EQ(script.find(" 10.000000 1\n"), std::string::npos);
}

TEST_F(SolveScenario, FileTextureGivesTheEnergyShaderItsAverageColour) {
    canned(cannedResult({0, 1, 2, 3, 4, 5}, 1, 1, {{24, 1}}));
    const std::string image = (fs::path(KIV_SOLVE_TESTDATA) / "scenes" / "flat.png").string();
    const HostRun r = run(std::string(kCube) + kPointLight +
                          "shadingNode -asShader VOR_energyShader -n energy;\n"
                          "connectAttr -f energy.outColor lambert1.color;\n"
                          "shadingNode -asTexture file -n paint;\n"
                          "setAttr -type \"string\" paint.fileTextureName \"" + image + "\";\n"
                          "connectAttr -f paint.outColor energy.DiffuseColor;\n");
    const std::string script = seenScript();
    EXPECT_NE(script.find("AttributeSetDiffuse 159 0.200000 0.400000 0.600000\n"
                          "AttributeSetSpecular 160 0.000000 0.000000 0.000000\n"),
              std::string::npos) << script << r.out << r.err;
}

TEST_F(SolveScenario, OneMapReachesEveryListedNode) {
    canned(cannedResult({0, 1, 2, 3, 4, 5}, 2, 2, {{24, 1}}));
    const HostRun r = run(std::string(kCube) + kPointLight +
                              "createNode VOR_floatTexture -n ftexA;\n"
                              "createNode VOR_floatTexture -n ftexB;\n",
                          {},
                          std::string(kRun) +
                              "print (\"A=\" + `getAttr ftexA.floatTexture` + \"\\n\");\n"
                              "print (\"B=\" + `getAttr ftexB.floatTexture` + \"\\n\");\n");
    std::istringstream in(r.result());
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    ASSERT_EQ(w.size(), 14u) << r.out << r.err;
    EXPECT_EQ(w[0], "DoIt:");
    EXPECT_NE(w[1], "0");
    EXPECT_NE(r.out.find("A=" + w[1] + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("B=" + w[1] + "\n"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(workspace_ / "out.kvb"));
    EXPECT_FALSE(fs::exists(workspace_ / "out.kve"));
}

TEST_F(SolveScenario, SkippedSurfaceIndexRejectsTheThirdQuad) {
    canned(cannedResult({0, 1, 3}, 1, 1, {{8, 1}}));
    const HostRun r = run(kPointLight, {"quads.obj"});
    EXPECT_NE(r.out.find("Bad Shape: quadsShape.f[2]"), std::string::npos) << r.out << r.err;
    // The check passes only when the mesh has two quads (8 corners) left.
    EXPECT_EQ(r.result().rfind("DoIt: ", 0), 0u) << r.out << r.err;
}

TEST_F(SolveScenario, CountMismatchesFailTheCheck) {
    const struct {
        std::string result;
        std::string message;
    } cases[] = {
        {cannedResult({0, 1, 2, 3, 4, 5}, 1, 1, {{24, 0}}),
         "Maya Mesh Count is different from Kiv Group Count"},
        {cannedResult({0, 1, 2, 3, 4, 5}, 1, 1, {{20, 1}}),
         "Maya Vertex Count is different from Kiv Vertex Count"},
        {"55 0\n55 1\n55 2\n55 3\n55 4\n55 5\n72 6\n187\n190 9x\n192 1\n194 3\n189 1\n",
         "width '9x' is not a number"},
    };
    for (const auto& c : cases) {
        canned(c.result);
        const HostRun r = run(std::string(kCube) + kPointLight);
        EXPECT_EQ(r.result(), "Error: ") << r.out << r.err;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out << r.err;
    }
}

TEST_F(SolveScenario, SolverFailureIsReportedAndEndsWithError) {
    canned(cannedResult({0, 1, 2, 3, 4, 5}, 1, 1, {{24, 1}}));
    std::ofstream(plugins_ / "status") << "3";
    const HostRun r = run(std::string(kCube) + kPointLight);
    EXPECT_EQ(r.result(), "Error: ") << r.out << r.err;
    EXPECT_NE(r.out.find("exited with status 3"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("Done DeleteKvbKveFile"), std::string::npos);
    EXPECT_FALSE(fs::exists(workspace_ / "out.kvb"));
}

// The textures' light is reconstructed unless a display node has smoothLight set to 0; the
// result string (the solver's statistics) is the same either way.
TEST_F(SolveScenario, SmoothLightAttributeSwitchesTheReconstructionOff) {
    // A 16 x 8 atlas whose blue channel alternates from texel to texel; each cube face has a
    // chart of 4 x 4 texels of it.
    std::ostringstream text;
    text << "0 1\n2 \n";
    for (int i = 0; i < 6; ++i) text << "55 " << i << "\n";
    text << "72 6\n187\n190 16\n192 8\n194 3\n189 1\n";
    for (int i = 0; i < 128; ++i) text << "399 0.500000 0.250000 " << (i % 2) << "\n";
    text << "71 1\n197 24\n199 1\n";
    for (int f = 0; f < 6; ++f) {
        const double x = (f % 4) * 4 + 0.5, y = (f / 4) * 4 + 0.5;
        for (const auto& [dx, dy] : {std::pair{0, 0}, {3, 0}, {3, 3}, {0, 3}})
            text << "399 " << (x + dx) / 16 << " " << (y + dy) / 8 << "\n";
    }
    canned(text.str());
    std::string saved[2], results[2];
    for (int off = 0; off < 2; ++off) {
        const std::string prefix = (workspace_ / ("texture" + std::to_string(off) + "_")).string();
        const HostRun r = run(
            std::string(kCube) + kPointLight + "createNode VOR_floatTexture -n ftexA;\n" +
                "createNode VOR_floatTexture -n ftexB;\n" +
                (off ? "addAttr -ln smoothLight -at bool ftexB;\nsetAttr ftexB.smoothLight 0;\n" : ""),
            {},
            std::string(kRun) + "loadPlugin \"" + KIV_MAYA_BIN_DIR + "/KivSaveFloatTexture.so\";\n" +
                "kivSaveFloatTextures $r \"" + prefix + "\";\n");
        results[off] = r.result();
        saved[off] = readFile(prefix + "0.hdr");
        ASSERT_FALSE(saved[off].empty()) << r.out << r.err;
        EXPECT_NE(r.out.find("Atlas 16 x 8: 75.0% of the texels hold charts"), std::string::npos) << r.out;
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_NE(saved[0], saved[1]);
}

// The real solver, in a workspace whose path has spaces; run twice.
TEST_F(SolveScenario, RealSolveTwiceLeavesOneChooserAndOneUvSetPerMesh) {
    const std::string solve =
        "createNode VOR_floatTexture -n ftexA;\ncreateNode VOR_floatTexture -n ftexB;\n" +
        std::string(kRun) + kRun +
        "print (\"CHOOSERS=\" + size(`ls -typ uvChooser`) + \"\\n\");\n"
        "print (\"SETS=\" + `getAttr -size boxShape.uvSet` + \":\" +"
        " `getAttr boxShape.uvSet[0].uvSetName` + \",\" +"
        " `getAttr boxShape.uvSet[1].uvSetName` + \"\\n\");\n";
    const HostRun r = run(std::string(kCube) + "pointLight -n lamp -i 5;\n"
                          "setAttr lamp.translate 0 3 0;\n",
                          {}, solve, KIV_MAYA_BIN_DIR);
    EXPECT_EQ(r.result().rfind("DoIt: ", 0), 0u) << r.out << r.err;
    EXPECT_NE(r.out.find("CHOOSERS=1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SETS=2:map1,VorUv\n"), std::string::npos) << r.out << r.err;
    EXPECT_FALSE(fs::exists(workspace_ / "out.kvb"));
    EXPECT_FALSE(fs::exists(workspace_ / "out.kve"));
}

}  // namespace
