// Scenario tests: the solve command run inside kivhost on small scenes. Most runs use a copy
// of the plug-in next to a stand-in solver (a small shell script) that keeps the script it
// was given and answers with a prepared result file; the rest run the real KivBatch.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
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

// Starts kivhost with its output going to files named after `tag` in logDir; returns its pid.
pid_t startHost(const std::vector<std::string>& args, const fs::path& logDir,
                const std::string& tag = "host") {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const fs::path out = logDir / (tag + ".out"), err = logDir / (tag + ".err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

HostRun finishHost(pid_t pid, const fs::path& logDir, const std::string& tag = "host") {
    HostRun run;
    if (pid > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    run.out = readFile(logDir / (tag + ".out"));
    run.err = readFile(logDir / (tag + ".err"));
    return run;
}

HostRun runHost(const std::vector<std::string>& args, const fs::path& logDir) {
    return finishHost(startHost(args, logDir), logDir);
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

// Loads the plug-in named by the placeholder @PLUGIN@ and solves into the nodes ftexA, ftexB.
const char* const kRun =
    "loadPlugin \"@PLUGIN@\";\n"
    "if (!`objExists ftexA`) createNode VOR_floatTexture -n ftexA;\n"
    "if (!`objExists ftexB`) createNode VOR_floatTexture -n ftexB;\n"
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
               "while [ $# -gt 2 ]; do shift; done\n"
               "cp \"$1\" \"$dir/seen.kvb\"\n"
               "if [ -f \"$dir/canned.kve\" ]; then cp \"$dir/canned.kve\" \"$2\"; fi\n"
               "exit $(cat \"$dir/status\" 2>/dev/null || echo 0)\n";
        fs::permissions(plugins_ / "KivBatch", fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(root_); }

    void canned(const std::string& text) { std::ofstream(plugins_ / "canned.kve") << text; }

    // The kivhost command line that runs the scene MEL followed by `tail`, with the plug-ins
    // of `pluginDir` (the script is written as `melName` in the workspace).
    std::vector<std::string> hostArgs(const std::string& scene,
                                      const std::vector<std::string>& imports,
                                      const std::string& tail, fs::path pluginDir,
                                      const std::string& melName = "test.mel") {
        if (pluginDir.empty()) pluginDir = plugins_;
        std::string text = scene + "\n" + tail;
        const std::string plugin = (pluginDir / "VOR_generateFloatTexture.so").string();
        for (auto p = text.find("@PLUGIN@"); p != std::string::npos; p = text.find("@PLUGIN@"))
            text.replace(p, 8, plugin);
        std::ofstream(workspace_ / melName) << text;
        std::vector<std::string> args{KIV_HOST_EXE, "--workspace", workspace_.string(),
                                      "--plugin-path", pluginDir.string()};
        for (const std::string& f : imports)
            args.insert(args.end(), {"--import", (fs::path(KIV_SOLVE_TESTDATA) / "scenes" / f).string()});
        args.push_back((workspace_ / melName).string());
        return args;
    }
    HostRun run(const std::string& scene, const std::vector<std::string>& imports = {},
                const std::string& tail = kRun, fs::path pluginDir = {}) {
        return runHost(hostArgs(scene, imports, tail, pluginDir), root_);
    }
    std::string seenScript() const { return readFile(plugins_ / "seen.kvb"); }

    fs::path root_, workspace_, plugins_;
};

const char* const kCube = "polyCube -n box;\n";
const char* const kPointLight = "pointLight -n lamp -i 2;\n";

// The workspace holds nothing but the test's own scripts (and the solve's log, when allowed).
void expectWorkspaceClean(const fs::path& workspace, bool logAllowed = true) {
    for (const auto& e : fs::recursive_directory_iterator(workspace)) {
        if (e.path().extension() == ".mel") continue;
        if (logAllowed && e.path().filename() == "KivRadiosity.log") continue;
        ADD_FAILURE() << "left in the workspace: " << e.path();
    }
}

TEST_F(SolveScenario, MeshesWithoutLightFailAndDoNotSolve) {
    const HostRun r = run(kCube);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("No Object or No Light"), std::string::npos) << r.out << r.err;
    EXPECT_FALSE(fs::exists(plugins_ / "seen.kvb"));
    expectWorkspaceClean(workspace_);
}

// Wrong calls fail (kivhost exits 1) before anything is written, with the reason.
TEST_F(SolveScenario, WrongArgumentsFailWithTheirReasonAndWriteNothing) {
    const struct {
        std::string call;
        std::string message;
    } cases[] = {
        {"VOR_generateFloatTextureCmd 1 2 3", "Please Set Arguments"},
        {"VOR_generateFloatTextureCmd \"4e-7\" 2.5 0.5 50 1 1 4 16 1 2 0 \"\"", ""},
        {"VOR_generateFloatTextureCmd 0 2.5 0.5 50 1 1 4 16 1 2 0 \"\"",
         "sample interval (argument 1) 0 is out of range"},
        {"VOR_generateFloatTextureCmd 10 2.5 1.5 50 1 1 4 16 1 2 0 \"\"", "convergence (argument 3)"},
        {"VOR_generateFloatTextureCmd 10 2.5 0.5 50 1 1 4 16 7 2 0 \"\"", "up axis (argument 9)"},
        {"VOR_generateFloatTextureCmd 10 2.5 0.5 50 1 1 4 16 1 2 0 \"noSuchNode\"",
         "display node noSuchNode (argument 12) does not exist"},
    };
    std::ofstream(workspace_ / "out.kvb") << "the user's own file";
    for (const auto& c : cases) {
        const HostRun r = run(kCube, {}, "loadPlugin \"@PLUGIN@\";\n" + c.call + ";\n");
        if (c.message.empty()) {
            // A tiny interval is taken as it is, not refused (it fails later: no light).
            EXPECT_NE(r.out.find("No Object or No Light"), std::string::npos) << r.out << r.err;
        } else {
            EXPECT_NE(r.out.find(c.message), std::string::npos) << c.call << "\n" << r.out << r.err;
        }
        EXPECT_EQ(r.status, 1) << c.call;
    }
    EXPECT_EQ(readFile(workspace_ / "out.kvb"), "the user's own file");
    EXPECT_FALSE(fs::exists(plugins_ / "seen.kvb"));
}

TEST_F(SolveScenario, ImageNodeWithoutImageWritesNoLight) {
    canned(cannedResult({0, 1, 2, 3, 4, 5}, 1, 1, {{24, 1}}));
    run(std::string(kCube) + kPointLight + "pointLight -n lamp2;\n"
        "createNode VOR_hdriTexture -n sky;\n"
        "connectAttr -f sky.outColor lampShape.color;\n");
    const std::string script = seenScript();
    EXPECT_EQ(script.find("HDRILightInstanciate"), std::string::npos) << script;
    EXPECT_NE(script.find("PointLightInstanciate"), std::string::npos) << script;
}

TEST_F(SolveScenario, EnvironmentLightWritesRawBytesAndTheModeLine) {
    const std::string sky = (fs::path(KIV_SOURCE_DIR) / "examples" / "window_sky.hdr").string();
    const std::string scene = std::string(kPointLight) +
                              "createNode VOR_hdriTexture -n sky;\n"
                              "setAttr -type \"string\" sky.fileTextureName \"" + sky + "\";\n"
                              "setAttr \"sky.ScalingOn \" 1;\n"
                              "setAttr sky.ScaleR 2;\n"
                              "connectAttr -f sky.outColor lampShape.color;\n";
    // The solve starts, the mode byte 16 first.
    canned(cannedResult({0, 1, 2, 3, 4, 5}, 1, 1, {{24, 1}}));
    const HostRun r = run(std::string(kCube) + scene);
    const std::string script = seenScript();
    EXPECT_NE(script.find("HDRILightInstanciate 390 2 1 1 "), std::string::npos) << script;
    EXPECT_NE(script.find(" " + sky + " \x01 \x02 4 16 " + std::string(1, '\0') + "\n"),
              std::string::npos) << script;
    EXPECT_NE(script.find("LightGetInstanceCount 129\nRadiositySetCurrentMode 328 \x10\n"
                          "LightmapSetNumComponents 181 4\n"),
              std::string::npos) << script;
}

TEST_F(SolveScenario, PolygonsOfAMeshBecomeSurfaceLines) {
    canned(cannedResult({0, 1}, 1, 1, {{7, 1}}));
    const HostRun r = run(std::string(kPointLight), {"shapes.obj"});
    const std::string script = seenScript();
    // The triangle: three corners given, the fourth all zeros.
    const auto tri = script.find("SurfaceInstanciate 55 1 ");
    ASSERT_NE(tri, std::string::npos) << script;
    std::istringstream line(script.substr(tri, script.find('\n', tri) - tri));
    std::vector<std::string> w;
    for (std::string x; line >> x;) w.push_back(x);
    ASSERT_EQ(w.size(), 40u);  // name, code and 38 numbers
    EXPECT_EQ(w[5], "3");
    for (int i : {15, 16, 17, 27, 28, 29, 36, 37}) EXPECT_EQ(w[std::size_t(i)], "0") << i;
    EXPECT_EQ(w[38], "10");
    // Two surface lines: the pentagon is skipped; it stays in the mesh, with a warning.
    std::size_t surfaces = 0;
    for (auto p = script.find("SurfaceInstanciate"); p != std::string::npos;
         p = script.find("SurfaceInstanciate", p + 1))
        ++surfaces;
    EXPECT_EQ(surfaces, 2u);
    EXPECT_NE(r.out.find("// Warning: VOR_generateFloatTextureCmd: 1 polygon was not solved"),
              std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("shapesShape.f[1]. 1 has more than four corners: triangulate them "
                         "(polyTriangulate)"),
              std::string::npos) << r.out;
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
    EXPECT_NE(script.find(" 2.5 1\n"), std::string::npos);
    EXPECT_EQ(script.find(" 10 1\n"), std::string::npos);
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
    EXPECT_NE(script.find("AttributeSetDiffuse 159 0.200000033 0.400000066 0.600000024\n"
                          "AttributeSetSpecular 160 0 0 0\n"),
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
    EXPECT_NE(r.out.find("1 polygon was not solved"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("quadsShape.f[2]. 1 was refused by the solver"), std::string::npos)
        << r.out << r.err;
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
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out << r.err;
        expectWorkspaceClean(workspace_);
    }
}

TEST_F(SolveScenario, SolverFailureIsReportedAndEndsWithError) {
    canned(cannedResult({0, 1, 2, 3, 4, 5}, 1, 1, {{24, 1}}));
    std::ofstream(plugins_ / "status") << "3";
    const HostRun r = run(std::string(kCube) + kPointLight);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("exited with status 3"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("Done DeleteKvbKveFile"), std::string::npos);
    expectWorkspaceClean(workspace_);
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
    const std::string solve = std::string(kRun) + kRun +
        "print (\"CHOOSERS=\" + size(`ls -typ uvChooser`) + \"\\n\");\n"
        "print (\"SETS=\" + `getAttr -size boxShape.uvSet` + \":\" +"
        " `getAttr boxShape.uvSet[0].uvSetName` + \",\" +"
        " `getAttr boxShape.uvSet[1].uvSetName` + \"\\n\");\n";
    // The user's own files of the old exchange names stay; a link where the log goes is
    // replaced, not written through.
    std::ofstream(workspace_ / "out.kve") << "mine";
    std::ofstream(root_ / "victim") << "keep";
    fs::create_symlink(root_ / "victim", workspace_ / "KivRadiosity.log");
    const HostRun r = run(std::string(kCube) + "pointLight -n lamp -i 5;\n"
                          "setAttr lamp.translate 0 3 0;\n",
                          {}, solve, KIV_MAYA_BIN_DIR);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.result().rfind("DoIt: ", 0), 0u) << r.out << r.err;
    EXPECT_NE(r.out.find("CHOOSERS=1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SETS=2:map1,VorUv\n"), std::string::npos) << r.out << r.err;
    EXPECT_FALSE(fs::exists(workspace_ / "out.kvb"));
    EXPECT_EQ(readFile(workspace_ / "out.kve"), "mine");
    EXPECT_EQ(readFile(root_ / "victim"), "keep");
    EXPECT_FALSE(fs::is_symlink(workspace_ / "KivRadiosity.log"));
    EXPECT_NE(readFile(workspace_ / "KivRadiosity.log").find("KivRadiosity Log File END"),
              std::string::npos);
    fs::remove(workspace_ / "out.kve");
    expectWorkspaceClean(workspace_);
}

std::vector<std::string> wordsOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    return w;
}

// The texture statistics of a solve's result ("DoIt: handle w h c" left out).
std::string statistics(const std::string& description) {
    const std::vector<std::string> w = wordsOf(description);
    std::string out;
    for (std::size_t i = 5; i < w.size() && i < 14; ++i) out += w[i] + " ";
    return out;
}

// Prints the result of a solve into the nodes ftexA, ftexB between TAG< and >.
std::string solveAs(const std::string& tag, const std::string& args = "10 2.5 0.5 50 1 1 4 16 1 2 0") {
    return "if (!`objExists ftexA`) createNode VOR_floatTexture -n ftexA;\n"
           "if (!`objExists ftexB`) createNode VOR_floatTexture -n ftexB;\n"
           "print (\"" + tag + "<\" + `VOR_generateFloatTextureCmd " + args +
           " \"ftexA ftexB\"` + \">" + tag + "\\n\");\n";
}

std::string tagged(const std::string& out, const std::string& tag) {
    const auto b = out.find(tag + "<");
    const auto e = out.find(">" + tag, b);
    return b == std::string::npos || e == std::string::npos ? "<none>"
                                                            : out.substr(b + tag.size() + 1, e - b - tag.size() - 1);
}

TEST_F(SolveScenario, RealSolveKeepsEveryFaceOfAnNgonMesh) {
    const HostRun r = run("pointLight -n lamp -i 5;\nsetAttr lamp.translate 2.5 0.5 2;\n",
                          {"shapes.obj"},
                          "loadPlugin VOR_generateFloatTexture;\n" + solveAs("A", "0.25 0.25 0.5 50 1 1 4 16 1 2 0") +
                              "print (\"FACES=\" + `polyEvaluate -f shapes` + \"\\n\");\n"
                              "print (\"SETS=\" + `getAttr -size shapesShape.uvSet` + \"\\n\");\n",
                          KIV_MAYA_BIN_DIR);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(tagged(r.out, "A").rfind("DoIt: ", 0), 0u) << r.out << r.err;
    EXPECT_NE(r.out.find("FACES=3\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SETS=2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 polygon was not solved"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Delete History of All Objects"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Delete History of the Solved Meshes"), std::string::npos) << r.out;
}

// A red wall over a grey floor, colours from plain lambert materials, and re-solves after the
// result is shown (with VOR_showSolution, and as the bundled example wires viewport shaders).
const char* const kRedWall =
    "polyPlane -n floor -w 4 -h 4 -sx 1 -sy 1;\n"
    "polyPlane -n wall -w 4 -h 4 -sx 1 -sy 1;\n"
    "rotate 0 0 -90 wall;\n"
    "move -2 2 0 wall;\n"
    "shadingNode -asShader lambert -n redMat;\n"
    "setAttr redMat.color -type double3 1 0 0;\n"
    "setAttr redMat.diffuse 0.9;\n"
    "sets -renderable true -noSurfaceShader true -empty -name redSG;\n"
    "connectAttr -f redMat.outColor redSG.surfaceShader;\n"
    "sets -e -forceElement redSG wall;\n"
    "pointLight -n lamp -i 20;\n"
    "setAttr lamp.translate 0 3 0;\n";

TEST_F(SolveScenario, LambertColoursBleedAndStayThroughResolves) {
    const std::string args = "0.5 0.5 0.9 200 1 1 4 16 1 2 0";
    const HostRun r = run(kRedWall, {},
                          "loadPlugin VOR_generateFloatTexture;\n" + solveAs("A", args) +
                              "VOR_showSolution \"\";\n" +
                              "print (\"SHOWN=\" + `nodeType redSG.surfaceShader` + \"\\n\");\n" +
                              solveAs("B", args) + "VOR_hideSolution;\n" +
                              "string $back[] = `listConnections -s 1 -d 0 redSG.surfaceShader`;\n"
                              "print (\"BACK=\" + $back[0] + \"\\n\");\n" +
                              // The example's wiring: a viewport shader in the group, the colour on it.
                              "loadPlugin VOR_hwEnergyShader;\n"
                              "shadingNode -asShader VOR_hwEnergyShader -n redView;\n"
                              "connectAttr -f ftexA.outColor redView.InputEnergy;\n"
                              "setAttr redView.DiffuseColor -type double3 0.9 0 0;\n"
                              "connectAttr -f redView.outColor redSG.surfaceShader;\n" +
                              solveAs("C", args),
                          KIV_MAYA_BIN_DIR);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> a = wordsOf(tagged(r.out, "A"));
    ASSERT_EQ(a.size(), 14u) << r.out << r.err;
    // Average received red above green: the floor takes red light from the wall.
    EXPECT_GT(std::stod(a[11]), 1.05 * std::stod(a[12])) << tagged(r.out, "A");
    EXPECT_EQ(statistics(tagged(r.out, "B")), statistics(tagged(r.out, "A"))) << r.out;
    EXPECT_EQ(statistics(tagged(r.out, "C")), statistics(tagged(r.out, "A"))) << r.out;
    EXPECT_NE(r.out.find("BACK=redMat\n"), std::string::npos) << r.out;
}

// Area lights as the script shows them, and a glowing material: a scaled, turned area light
// becomes a quad facing its -z that receives nothing (flag 4) with exitance intensity x
// colour; one that emits no diffuse light is left out; incandescence c gives exitance pi c.
TEST_F(SolveScenario, AreaLightsBecomeEmittingQuadsAndIncandescenceEmits) {
    const HostRun r = run(std::string(kCube) +
                          "createNode transform -n panel;\n"
                          "createNode areaLight -n panelShape -p panel;\n"
                          "setAttr panelShape.intensity 3;\n"
                          "setAttr panelShape.color -type double3 1 0.5 0.25;\n"
                          "scale 2 1 1 panel;\n"
                          "rotate -90 0 0 panel;\n"
                          "move 0 3 0 panel;\n"
                          "createNode transform -n dark;\n"
                          "createNode areaLight -n darkShape -p dark;\n"
                          "setAttr darkShape.emitDiffuse 0;\n"
                          "shadingNode -asShader lambert -n glowMat;\n"
                          "setAttr glowMat.incandescence -type double3 0.5 0.25 0;\n"
                          "sets -renderable true -noSurfaceShader true -empty -name glowSG;\n"
                          "connectAttr -f glowMat.outColor glowSG.surfaceShader;\n"
                          "sets -e -forceElement glowSG box;\n");
    const std::string script = seenScript();
    ASSERT_FALSE(script.empty()) << r.out << r.err;
    EXPECT_EQ(r.out.find("No Object or No Light"), std::string::npos) << r.out;
    EXPECT_NE(script.find("AttributeSetEmission 161 3 1.5 0.75\n"), std::string::npos) << script;
    EXPECT_NE(script.find("AttributeSetEmission 161 1.57079637 0.785398185 0\n"),
              std::string::npos)
        << script;
    EXPECT_EQ(script.find("darkShape"), std::string::npos) << script;
    const auto at = script.find("SurfaceSetFlags 66 4\nSurfaceSetAttributeName 62 VorAreaLight_panelShape\n");
    ASSERT_NE(at, std::string::npos) << script;
    const auto quad = script.find("SurfaceInstanciate 55 ", at);
    ASSERT_NE(quad, std::string::npos);
    std::istringstream line(script.substr(quad, script.find('\n', quad) - quad));
    std::vector<std::string> w;
    for (std::string x; line >> x;) w.push_back(x);
    ASSERT_EQ(w.size(), 40u);
    EXPECT_EQ(w[5], "4");
    // x scaled by 2, the plane turned to face -y, 3 up; the winding faces down.
    const double corners[4][3] = {{-2, 3, 1}, {-2, 3, -1}, {2, 3, -1}, {2, 3, 1}};
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(std::stod(w[std::size_t(6 + 3 * k + c)]), corners[k][c], 1e-5) << k << c;
    // The quad comes after the box's six faces.
    EXPECT_GT(quad, script.rfind("SurfaceSetAttributeName 62 glowSG"));
}

// A real solve of a floor lit only by an area light above it: the floor gets light, and the
// light's own quad is not mistaken for a mesh when the result comes back.
TEST_F(SolveScenario, RealSolveLightsAFloorWithAnAreaLight) {
    const HostRun r = run("polyPlane -n floor -w 4 -h 4 -sx 1 -sy 1;\n"
                          "createNode transform -n panel;\n"
                          "createNode areaLight -n panelShape -p panel;\n"
                          "setAttr panelShape.intensity 2;\n"
                          "rotate -90 0 0 panel;\n"
                          "move 0 1 0 panel;\n",
                          {}, "loadPlugin VOR_generateFloatTexture;\n" + solveAs("A", "0.25 0.25 0.9 50 1 1 4 16 1 2 0"),
                          KIV_MAYA_BIN_DIR);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> a = wordsOf(tagged(r.out, "A"));
    ASSERT_EQ(a.size(), 14u) << r.out << r.err;
    EXPECT_GT(std::stod(a[11]), 0.0) << tagged(r.out, "A");
}

// A room as the host saves it (centimetres, history, light linking, the host's own bookkeeping
// nodes), lit by three area lights and a point light, opened from its file and solved through
// the plug-in. Radiosity is linear in the sources, so the room lit by all four is the sum of
// the room lit by each alone: every light counts, and none twice. The area lights' own quads
// take no place in the atlas: hiding some of them leaves its size as it is.
TEST_F(SolveScenario, HostSavedRoomSolvesWithAllItsLights) {
    const std::string room = (fs::path(KIV_SOLVE_TESTDATA) / "scenes" / "area_lit_room.ma").string();
    const char* const lights[] = {"areaLight1", "areaLight2", "areaLight3", "deskLamp"};
    const char* const shapes[] = {"areaLightShape1", "areaLightShape2", "areaLightShape3", "deskLampShape"};
    const std::string args = "25 25 0.95 400 1 1 4 16 1 2 0";
    std::string mel = "file -f -o \"" + room + "\";\n"
                      "print (\"MESHES=\" + size(`ls -type mesh`) + \" LIGHTS=\" + size(`ls -lights`) +"
                      " \" FLOOR=\" + `polyEvaluate -f floor` + \"\\n\");\n"
                      "loadPlugin VOR_generateFloatTexture;\n" + solveAs("ALL", args);
    mel += "float $intensity[];\n";
    for (int i = 0; i < 4; ++i)
        mel += "$intensity[" + std::to_string(i) + "] = `getAttr " + shapes[i] + ".intensity`;\n";
    // Each light alone: the others stay in the room, dark, so that their quads shade it as in
    // the whole solve (a hidden area light takes its quad with it, and the parts then add up
    // to about 2 % more than the whole).
    for (int only = 0; only < 4; ++only) {
        for (int i = 0; i < 4; ++i)
            mel += std::string("setAttr ") + shapes[i] + ".intensity " +
                   (i == only ? "($intensity[" + std::to_string(i) + "])" : std::string("0")) + ";\n";
        mel += solveAs(lights[only], args);
    }
    const HostRun r = run("", {}, mel, KIV_MAYA_BIN_DIR);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("MESHES=3 LIGHTS=4 FLOOR=20\n"), std::string::npos) << r.out;

    // Words 2 and 3 are the atlas size, 11-13 its average per channel.
    auto solved = [&](const std::string& tag) {
        const std::vector<std::string> w = wordsOf(tagged(r.out, tag));
        EXPECT_EQ(w.size(), 14u) << tag << ": " << r.out << r.err;
        return w;
    };
    const std::vector<std::string> all = solved("ALL");
    ASSERT_EQ(all.size(), 14u);
    for (int c = 0; c < 3; ++c) {
        double sum = 0.0;
        const double whole = std::stod(all[std::size_t(11 + c)]);
        for (const char* only : lights) {
            SCOPED_TRACE(only);
            const std::vector<std::string> one = solved(only);
            if (one.size() != 14u) continue;
            EXPECT_EQ(one[2] + "x" + one[3], all[2] + "x" + all[3]);
            const double part = std::stod(one[std::size_t(11 + c)]);
            EXPECT_GT(part, 0.05 * whole) << "channel " << c;
            sum += part;
        }
        // Light adds up: the parts make the whole within what the shots leave unshot.
        EXPECT_NEAR(sum, whole, 0.01 * whole) << "channel " << c;
    }
}

// The solved room saved as a scene file and opened in a new kivhost: the float texture comes
// back texel for texel from its file beside the scene, and every mesh keeps its "VorUv" set.
TEST_F(SolveScenario, SolvedRoomSavedAndOpenedAgainKeepsItsLight) {
    const std::string room = (fs::path(KIV_SOLVE_TESTDATA) / "scenes" / "area_lit_room.ma").string();
    const std::string saved = (workspace_ / "lit room.ma").string();
    const std::string save = "loadPlugin \"" + std::string(KIV_MAYA_BIN_DIR) + "/KivSaveFloatTexture.so\";\n";
    const std::string uvs = "print (\"UVS=\" + `polyEvaluate -uv -uvs VorUv floor` + \",\" +"
                            " `polyEvaluate -uv -uvs VorUv room` + \"\\n\");\n";
    const HostRun first = run("", {},
                              "file -f -o \"" + room + "\";\nloadPlugin VOR_generateFloatTexture;\n" +
                                  solveAs("A", "25 25 0.9 200 1 1 4 16 1 2 0") + save +
                                  "kivSaveFloatTexture `getAttr ftexA.floatTexture` \"" +
                                  (root_ / "before.hdr").string() + "\";\n" + uvs + "file -rename \"" + saved +
                                  "\";\nfile -f -save -type \"mayaAscii\";\n",
                              KIV_MAYA_BIN_DIR);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_TRUE(fs::exists(workspace_ / "lit room_ftexA.ftex"));
    const HostRun second = run("", {},
                               "file -f -o \"" + saved + "\";\n" + save +
                                   "kivSaveFloatTexture `getAttr ftexA.floatTexture` \"" +
                                   (root_ / "after.hdr").string() + "\";\n" + uvs,
                               KIV_MAYA_BIN_DIR);
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    const std::string before = readFile(root_ / "before.hdr");
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(readFile(root_ / "after.hdr"), before);
    const auto uvLine = [](const std::string& out) {
        const auto at = out.find("UVS=");
        return at == std::string::npos ? std::string("<none>") : out.substr(at, out.find('\n', at) - at);
    };
    EXPECT_EQ(uvLine(second.out), uvLine(first.out));
    EXPECT_NE(uvLine(first.out), "UVS=0,0") << first.out;
}

TEST_F(SolveScenario, ShotLimitWarnsAndStillDelivers) {
    const HostRun r = run(std::string(kCube) + "polyNormal -nm 0 box;\n" + kPointLight, {},
                          "loadPlugin VOR_generateFloatTexture;\n" + solveAs("A", "0.1 0.1 0.999 2 1 1 4 16 1 2 0"),
                          KIV_MAYA_BIN_DIR);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(tagged(r.out, "A").rfind("DoIt: ", 0), 0u) << r.out << r.err;
    EXPECT_NE(r.out.find("// Warning: VOR_generateFloatTextureCmd: the solve reached the shot limit "
                         "(2 shots) at convergence "),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("short of the target 0.999"), std::string::npos) << r.out;
    // The solver's progress reached the host while it ran.
    EXPECT_NE(r.out.find("// GI progress: Shoot Indirect Light"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" - convergence "), std::string::npos) << r.out;
}

TEST_F(SolveScenario, OutwardSurveyBoxWarnsThatNoSkyLightEnters) {
    canned(cannedResult({0, 1, 2, 3, 4, 5}, 1, 1, {{24, 1}}));
    const std::string sky = (fs::path(KIV_SOURCE_DIR) / "examples" / "window_sky.hdr").string();
    const std::string scene = std::string(kCube) + kPointLight +
                              "createNode VOR_hdriTexture -n sky;\n"
                              "setAttr -type \"string\" sky.fileTextureName \"" + sky + "\";\n"
                              "connectAttr -f sky.outColor lampShape.color;\n"
                              "shadingNode -asShader lambert -n surveyMat;\n"
                              "sets -renderable true -noSurfaceShader true -empty -name surveySG;\n"
                              "connectAttr -f surveyMat.outColor surveySG.surfaceShader;\n"
                              "shadingNode -asShader VOR_surveyShader -n survey;\n"
                              "connectAttr -f survey.outColor surveyMat.color;\n"
                              "sets -e -forceElement surveySG box;\n";
    HostRun r = run(scene);
    EXPECT_NE(r.out.find("every survey surface faces outward, so no sky light can enter"),
              std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("polyNormal -normalMode 0"), std::string::npos) << r.out;
    r = run(scene + "polyNormal -nm 0 box;\n");
    EXPECT_EQ(r.result().rfind("DoIt: ", 0), 0u) << r.out << r.err;
    EXPECT_EQ(r.out.find("faces outward"), std::string::npos) << r.out;
}

// Numbers keep their precision in the script: a room of 4 micrometres solves at a spacing of
// 0.5 micrometres; meshes scaled to nothing or moved to 1e30 are kept, named, and the rest solves.
TEST_F(SolveScenario, TinyMeshesSolveAndDegenerateOnesAreKept) {
    HostRun r = run("polyCube -n room -w 0.000004 -h 0.000004 -d 0.000004;\n"
                    "polyNormal -nm 0 room;\n" + std::string(kPointLight), {},
                    "loadPlugin VOR_generateFloatTexture;\n" + solveAs("A", "\"5e-7\" \"5e-7\" 0.5 50 1 1 4 16 1 2 0"),
                    KIV_MAYA_BIN_DIR);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(tagged(r.out, "A").rfind("DoIt: ", 0), 0u) << r.out << r.err;
    EXPECT_EQ(r.out.find("not solved"), std::string::npos) << r.out;
    r = run("polyCube -n room -w 4 -h 4 -d 4;\npolyNormal -nm 0 room;\n"
            "polyCube -n flat;\nscale 0 0 0 flat;\npolyCube -n far;\nmove 1e30 0 0 far;\n" +
                std::string(kPointLight),
            {},
            "loadPlugin VOR_generateFloatTexture;\n" + solveAs("A", "0.5 0.5 0.5 50 1 1 4 16 1 2 0") +
                "print (\"FACES=\" + `polyEvaluate -f flat` + \" \" + `polyEvaluate -f far` + \"\\n\");\n",
            KIV_MAYA_BIN_DIR);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(tagged(r.out, "A").rfind("DoIt: ", 0), 0u) << r.out << r.err;
    EXPECT_NE(r.out.find("12 polygons were not solved"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("12 were refused by the solver"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("FACES=6 6\n"), std::string::npos) << r.out;
}

// Ctrl-C while the solver runs: KivBatch is stopped, the command fails with "interrupted",
// the scene is as before and nothing is left in the workspace.
TEST_F(SolveScenario, InterruptStopsTheSolveAndLeavesNothing) {
    const std::vector<std::string> args = hostArgs(
        "polyCube -n box -w 10 -h 10 -d 10;\npolyNormal -nm 0 box;\npointLight -n lamp -i 5;\n", {},
        "loadPlugin VOR_generateFloatTexture;\n" + solveAs("A", "0.15 0.15 0.999 20000 1 1 4 16 1 2 0"),
        KIV_MAYA_BIN_DIR);
    const pid_t pid = startHost(args, root_);
    ASSERT_GT(pid, 0);
    bool solving = false;
    for (int i = 0; i < 600 && !solving; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        solving = readFile(root_ / "host.out").find("// GI progress: Shoot") != std::string::npos;
    }
    EXPECT_TRUE(solving) << readFile(root_ / "host.out");
    ::kill(pid, SIGINT);
    const auto start = std::chrono::steady_clock::now();
    const HostRun r = finishHost(pid, root_);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("VOR_generateFloatTextureCmd: interrupted"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.find("CreateVorUvMap"), std::string::npos) << r.out;
    expectWorkspaceClean(workspace_, false);
}

// Two hosts solving in one workspace at once keep to their own files.
TEST_F(SolveScenario, TwoHostsSolveInOneWorkspaceAtOnce) {
    const std::string scene = std::string(kCube) + "polyNormal -nm 0 box;\n" + kPointLight;
    const std::string solve = "loadPlugin VOR_generateFloatTexture;\n" + solveAs("A", "0.1 0.1 0.9 40 1 1 4 16 1 2 0");
    const pid_t a = startHost(hostArgs(scene, {}, solve, KIV_MAYA_BIN_DIR, "a.mel"), root_, "a");
    const pid_t b = startHost(hostArgs(scene, {}, solve, KIV_MAYA_BIN_DIR, "b.mel"), root_, "b");
    const HostRun ra = finishHost(a, root_, "a"), rb = finishHost(b, root_, "b");
    EXPECT_EQ(ra.status, 0) << ra.out << ra.err;
    EXPECT_EQ(rb.status, 0) << rb.out << rb.err;
    EXPECT_EQ(statistics(tagged(ra.out, "A")), statistics(tagged(rb.out, "A")));
    EXPECT_EQ(tagged(ra.out, "A").rfind("DoIt: ", 0), 0u) << ra.out;
    // The data folder one of them made may stay behind, empty, when the other still used it.
    if (fs::is_directory(workspace_ / "data") && fs::is_empty(workspace_ / "data"))
        fs::remove(workspace_ / "data");
    expectWorkspaceClean(workspace_);
}

}  // namespace
