// The kivhost program run as a user runs it: results, errors, exit status, scripts, the
// companion node types and scene import.
#include <fcntl.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "temp_dir.h"

#include <csignal>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Holds what one run of kivhost left behind. status stays -1 unless the child ended through a
// normal exit, so a run killed by a signal, or one whose fork or wait failed, never compares equal
// to 0, 1 or 2.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

using kivhost::testing::tempDir;

// Reads the whole file as raw bytes. A file that does not exist yet gives an empty string, because
// nothing can be copied from an unopened stream; the Ctrl-C test's polling loop relies on that.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs kivhost with the arguments in cwd (the test's directory when empty), stopping it after
// a minute; stdout and stderr are collected apart.
Outcome runKivhost(const std::vector<std::string>& args, const std::string& cwd = "") {
    // Test programs may run side by side: each run gets its own output files.
    static int runs = 0;
    // The pid keeps side-by-side test programs apart, and the per-process counter keeps successive
    // runs in one program apart. For example, the third run in pid 4242 writes stdout_4242_3.txt.
    const std::string tag = std::to_string(getpid()) + "_" + std::to_string(++runs);
    const auto outPath = tempDir() / ("stdout_" + tag + ".txt");
    const auto errPath = tempDir() / ("stderr_" + tag + ".txt");
    // Wrapping the program in timeout 60 bounds each run. If the limit fires, waitpid sees
    // timeout's own exit status rather than a status from kivhost.
    std::vector<std::string> argv = {"/usr/bin/timeout", "60", std::string(KIV_MAYA_BIN_DIR) + "/kivhost"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        // The output files are opened before any chdir, so their paths resolve where the test runs
        // and not in cwd.
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Exit codes 126 (setup failed) and 127 (execv failed) turn child-side failures into a
        // status the test reports, because a failing child cannot signal the parent in any other
        // way.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> cargs;
        // argv is the child's own copy, so non-const data() gives the mutable char pointers that
        // execv takes.
        for (auto& a : argv) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        execv(cargs[0], cargs.data());
        _exit(127);
    }
    Outcome o;
    int status = 0;
    // Both output files are read and then removed even when the status stays -1, so a failed run
    // still shows what it printed.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) o.status = WEXITSTATUS(status);
    o.out = slurp(outPath);
    o.err = slurp(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return o;
}

// Runs kivhost as on a full disk: every regular file it writes fails past fileSizeLimit bytes
// (SIGXFSZ is ignored, so the write answers an error instead of ending the program). Its
// stderr comes through a pipe, which the limit does not touch; stdout is dropped.
Outcome runKivhostWithFileSizeLimit(const std::vector<std::string>& args, rlim_t fileSizeLimit) {
    int pipeFds[2];
    // Returns an Outcome with status -1, which fails the caller's status check instead of running
    // kivhost without a captured stderr.
    if (pipe(pipeFds) != 0) return {};
    std::vector<std::string> argv = {"/usr/bin/timeout", "60", std::string(KIV_MAYA_BIN_DIR) + "/kivhost"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 1) < 0 || dup2(pipeFds[1], 2) < 0) _exit(126);
        // The limit is set in the child after fork, so only timeout and kivhost inherit it. With
        // both soft and hard limits at fileSizeLimit, the program cannot raise it again.
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        // An ignored signal stays ignored across execv. The disposition set here therefore holds
        // inside kivhost, and an oversize write fails with EFBIG instead of killing the process.
        std::signal(SIGXFSZ, SIG_IGN);
        std::vector<char*> cargs;
        for (auto& a : argv) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        execv(cargs[0], cargs.data());
        _exit(127);
    }
    // The parent closes its write end so that read reaches end-of-file once the child side closes.
    // If the parent kept it open, the loop below would block forever.
    close(pipeFds[1]);
    Outcome o;
    char buffer[4096];
    // stderr is drained before waitpid. A child that writes more than the pipe holds would
    // otherwise stall while the parent waits for it to exit.
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) o.err.append(buffer, std::size_t(n));
    close(pipeFds[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) o.status = WEXITSTATUS(status);
    return o;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A 2 x 1 Radiance image, flat scanline: texel 0 about (1, 0.5, 0.25), texel 1 about (0, 2, 0).
std::filesystem::path writeSmallHdr() {
    auto p = tempDir() / "small sky.hdr";
    std::ofstream f(p, std::ios::binary);
    f << "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n";
    const unsigned char texels[] = {127, 63, 31, 129, 0, 127, 0, 130};
    f.write(reinterpret_cast<const char*>(texels), sizeof texels);
    return p;
}

}  // namespace

TEST(Kivhost, PicturesThatCannotBeWrittenFailWithTheReasonAndLeaveNoFile) {
    const auto dir = tempDir() / "full disk";
    std::filesystem::create_directories(dir / "images");
    // Builds a plane lit from above and a camera looking down at it, so that both commands below
    // have pixels to write.
    const std::string scene = "polyPlane -w 4 -h 4 -n ground; directionalLight -n sun; rotate -90 0 0 sun; "
                              "camera -n eye; setAttr eye.translate 0 5 0; rotate -90 0 0 eye; lookThru eye; ";
    const std::string playblast = (dir / "view.png").string();
    struct Case {
        const char* what;
        std::string command;
        std::filesystem::path file;
    } cases[] = {
        {"render", "render -x 64 -y 48 eye", dir / "images" / "eye.png"},
        {"playblast", "playblast -format image -completeFilename \"" + playblast + "\" -widthHeight 64 48 -viewer 0",
         playblast},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Room for the PNG signature and header, not for the pixels.
        const Outcome o = runKivhostWithFileSizeLimit({"--workspace", dir.string(), "-c", scene + c.command}, 40);
        EXPECT_EQ(o.status, 1) << o.out << o.err;
        // The error must name the target file and carry the system's text for EFBIG, and the
        // partly written file must be gone.
        EXPECT_TRUE(contains(o.err, c.file.string())) << o.err;
        EXPECT_TRUE(contains(o.err, "File too large")) << o.err;
        EXPECT_FALSE(std::filesystem::exists(c.file));
        // Without the limit the same command writes its picture.
        const Outcome ok = runKivhost({"--workspace", dir.string(), "-c", scene + c.command});
        EXPECT_EQ(ok.status, 0) << ok.err;
        // The ternary yields 0 for a missing file, so file_size is never called on a path that
        // does not exist. A size over 40 shows that the pixel data got written.
        EXPECT_GT(std::filesystem::exists(c.file) ? std::filesystem::file_size(c.file) : 0, 40u);
    }
}

TEST(Kivhost, PrintsTheResultOfEachCommand) {
    Outcome o = runKivhost({"-c", "polyCube -n box; getAttr box.translate"});
    EXPECT_EQ(o.status, 0) << o.err;
    // A new cube sits at the origin, so its translate prints as three zeros after the result
    // prefix.
    EXPECT_TRUE(contains(o.out, "// Result: 0 0 0\n")) << o.out;
    EXPECT_FALSE(contains(o.err, "Error")) << o.err;
}

TEST(Kivhost, StopsAtTheFirstFailureWithStatusOne) {
    const auto dir = tempDir();
    std::ofstream(dir / "broken.mel") << "print \"first\\n\";\nprint (\"unclosed\n";
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"-c", "print \"one\\n\"", "-c", "noSuchCommand -x", "-c", "print \"never\\n\""},
         "// Error: Cannot find procedure \"noSuchCommand\".\n"},
        {{"-c", "getAttr noSuchNode.translate", "-c", "print \"never\\n\""}, "// Error: "},
        {{(dir / "missing.mel").string(), "-c", "print \"never\\n\""}, "// Error: Cannot find file"},
        {{(dir / "broken.mel").string(), "-c", "print \"never\\n\""},
         "// Error: file: " + (dir / "broken.mel").string() + " line 2: Syntax error\n"},
    };
    for (const auto& c : cases) {
        // Each case ends with a command that prints "never". Seeing that word in stdout would mean
        // execution went on past the failure.
        Outcome o = runKivhost(c.args);
        EXPECT_EQ(o.status, 1) << c.args[1];
        EXPECT_TRUE(contains(o.err, c.error)) << o.err;
        EXPECT_FALSE(contains(o.out, "never")) << o.out;
    }
}

TEST(Kivhost, EndsRunawayScriptsAtTheirTimeAndMemoryLimits) {
    const auto start = std::chrono::steady_clock::now();
    // f(n) calls itself twice until n reaches 0, so f(40) makes about 2^41 calls. Only the 1 s
    // limit can end it.
    Outcome o = runKivhost({"--timeout", "1", "-c",
                            "proc f(int $n) { if ($n > 0) { f($n - 1); f($n - 1); } } f(40);", "-c",
                            "print \"never\\n\""});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(contains(o.err, "// Error: Time limit reached: the script ran longer than 1 s.")) << o.err;
    EXPECT_FALSE(contains(o.out, "never"));
    // The 20 s bound shows that kivhost's own one-second limit stopped the script, well before the
    // 60 s timeout wrapper would have.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

    // Doubling one character 26 times gives 2^26 = 67,108,864 characters, about 64 MiB, which the
    // loop then stores in 1000 array slots. The test expects this to cross the 100 MB budget.
    o = runKivhost({"--max-memory", "100", "-c",
                    "string $s = \"x\"; for ($i = 0; $i < 26; $i++) $s += $s; string $a[];"
                    "for ($i = 0; $i < 1000; $i++) $a[$i] = $s;"});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(contains(o.err, "memory budget of 100 MB")) << o.err;
}

TEST(Kivhost, CtrlCInterruptsARunningScript) {
    const auto errPath = tempDir() / ("ctrl_c_err_" + std::to_string(getpid()) + ".txt");
    const auto outPath = tempDir() / ("ctrl_c_out_" + std::to_string(getpid()) + ".txt");
    const std::string exe = std::string(KIV_MAYA_BIN_DIR) + "/kivhost";
    // kivhost is run directly rather than through timeout, so the SIGINT below reaches kivhost
    // itself.
    std::vector<std::string> argv = {
        exe, "-c",
        "proc f(int $n) { if ($n > 0) { f($n - 1); f($n - 1); } } print \"running\\n\"; f(40);", "-c",
        "print \"never\\n\""};
    pid_t pid = fork();
    if (pid == 0) {
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || out < 0 || dup2(err, 2) < 0 || dup2(out, 1) < 0) _exit(126);
        std::vector<char*> cargs;
        for (auto& a : argv) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        execv(cargs[0], cargs.data());
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Interrupt once the script runs (start-up loads the companion plug-in first).
    for (int k = 0; k < 600 && !contains(slurp(outPath), "running"); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The extra 200 ms lets execution move past the print and into f(40), so the signal interrupts
    // the running call.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, SIGINT);
    int status = 0;
    // Waits without blocking for up to 300 × 100 ms = 30 s. A child still alive after that is
    // killed and reaped, so no stray process outlives the test.
    for (int k = 0; k < 300 && waitpid(pid, &status, WNOHANG) == 0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "kivhost did not stop on Ctrl-C";
    }
    // Demands a normal exit with status 1. A process that died from SIGINT would fail WIFEXITED.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string err = slurp(errPath);
    EXPECT_TRUE(contains(err, "// Error: Interrupted.")) << err;
    EXPECT_FALSE(contains(slurp(outPath), "never"));
    std::filesystem::remove(errPath);
    std::filesystem::remove(outPath);
}

TEST(Kivhost, RefusesAHostileSceneFileWithAnErrorNamingIt) {
    const std::string file = std::string(KIV_SOURCE_DIR) + "/maya/host/tests/data/hostile/collada_self_instance.dae";
    Outcome o = runKivhost({"--import", file, "-c", "print \"never\\n\""});
    EXPECT_EQ(o.status, 1);
    // The error quotes the file path and then ": " before the reason, and the later -c command
    // never runs.
    EXPECT_TRUE(contains(o.err, "// Error: file -import: cannot read \"" + file + "\": ")) << o.err;
    EXPECT_FALSE(contains(o.out, "never"));
}

TEST(Kivhost, AnswersUsageErrorsWithStatusTwo) {
    // The cases cover an unknown flag, missing values, a workspace that does not exist, and
    // timeout or memory values that are not numbers, are negative, or are NaN.
    const std::vector<std::vector<std::string>> cases = {{"--bogus"},
                                                         {"-c"},
                                                         {"--workspace", "/no/such/dir"},
                                                         {"--timeout", "soon"},
                                                         {"--timeout", "-1"},
                                                         {"--max-memory", "nan"},
                                                         {"--max-memory"}};
    for (const auto& args : cases) {
        Outcome o = runKivhost(args);
        EXPECT_EQ(o.status, 2) << args[0];
        EXPECT_TRUE(contains(o.err, "usage: kivhost")) << o.err;
    }
    // --help also exits with status 2, but its usage text goes to stdout rather than stderr.
    Outcome help = runKivhost({"--help"});
    EXPECT_EQ(help.status, 2);
    EXPECT_TRUE(contains(help.out, "usage: kivhost")) << help.out;
}

TEST(Kivhost, AnswersTheWorkspaceRootWithATrailingSlash) {
    // The canonical form makes the expected text comparable with the path kivhost prints. The
    // second run gives no --workspace and relies on the working directory instead.
    const auto dir = std::filesystem::canonical(tempDir());
    Outcome o = runKivhost({"--workspace", dir.string(), "-c", "workspace -q -rd"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "// Result: " + dir.string() + "/\n");
    o = runKivhost({"-c", "workspace -q -rd"}, dir.string());
    EXPECT_EQ(o.out, "// Result: " + dir.string() + "/\n");
}

TEST(Kivhost, BuildsALitSceneFromAMelFile) {
    const std::string script = std::string(KIV_SOURCE_DIR) + "/maya/host/tests/data/lit_scene.mel";
    // The script runs first. Each -c command then queries the scene the script built, and results
    // come out in command order.
    Outcome o = runKivhost({script, "-c", "ls -type pointLight -type spotLight", "-c", "getAttr lampShape.intensity",
                            "-c", "listConnections redSG.surfaceShader", "-c", "getAttr shot.translate"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(contains(o.out, "// Result: lampShape spotShape\n")) << o.out;
    EXPECT_TRUE(contains(o.out, "// Result: 2\n")) << o.out;
    EXPECT_TRUE(contains(o.out, "// Result: red\n")) << o.out;
    EXPECT_TRUE(contains(o.out, "// Result: 0 2 12\n")) << o.out;
}

TEST(Kivhost, FindsTheProgressScriptFromAnyDirectory) {
    // Running from "/" shows that the script is found without help from the working directory. The
    // exact match on stdout also means these commands print no result lines.
    Outcome o = runKivhost({"-c",
                            "source \"VOR_giProgressBar.mel\"; VOR_giProgressBarOpen; "
                            "VOR_giProgressBarSetStatus \"Instanciate Objects\"; VOR_giProgressBarClose; "
                            "VOR_registAutoLoadVorNodeScript"},
                           "/");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "// GI progress: started\n// GI progress: Instanciate Objects\n// GI progress: done\n");
}

TEST(Kivhost, MakesTheCompanionNodeTypesAtStartUp) {
    const auto hdr = writeSmallHdr();
    // The HDR path contains a space, and it is passed inside a quoted MEL string.
    const std::string mel =
        "createNode VOR_floatTexture -n ft; createNode VOR_hdriTexture -n sky;"
        "createNode VOR_energyShader -n energy; createNode VOR_surveyShader -n survey;"
        // No image: handle 0, black.
        "getAttr ft.floatTexture; getAttr ft.outColor;"
        // The image file read into a handle; outColor looked up at uvCoord.
        "setAttr -type \"string\" sky.fileTextureName \"" + hdr.string() + "\";"
        "int $h = `getAttr sky.hdriTexture`; print ($h > 0 ? \"handle\\n\" : \"no handle\\n\");"
        "setAttr sky.uvCoord 0.25 0.5; getAttr sky.outColor;"
        // The float texture reads any image of the handle table.
        "setAttr ft.floatTexture $h; setAttr ft.uvCoord 0.75 0.5; getAttr ft.outColor;"
        // Energy shader: outColor = InputEnergy x DiffuseColor, fed by the texture.
        "setAttr energy.DiffuseColor 0.5 0.25 1; connectAttr ft.outColor energy.InputEnergy;"
        "getAttr energy.outColor;"
        "connectAttr ft.outColor survey.Intensity; getAttr survey.outColor;"
        "getAttr energy.useHDRShopToneCurve; getAttr energy.exposureValue";
    Outcome o = runKivhost({"-c", mel});
    EXPECT_EQ(o.status, 0) << o.err;
    // Each createNode prints the new node's name. The energy line is the texture colour times
    // DiffuseColor: 0.007812 × 0.5 = 0.003906, 1.992188 × 0.25 = 0.498047, 0.007812 × 1 =
    // 0.007812. The survey node repeats its input unchanged.
    const std::string expected =
        "// Result: ft\n// Result: sky\n// Result: energy\n// Result: survey\n"
        "// Result: 0\n// Result: 0 0 0\n"
        "handle\n// Result: 0.996094 0.496094 0.246094\n"
        "// Result: 0.007812 1.992188 0.007812\n"
        "// Result: Connected ft.outColor to energy.InputEnergy.\n"
        "// Result: 0.003906 0.498047 0.007812\n"
        "// Result: Connected ft.outColor to survey.Intensity.\n"
        "// Result: 0.007812 1.992188 0.007812\n"
        "// Result: 0\n// Result: 0\n";
    // Comparing the whole of stdout means any extra or reordered line fails the test.
    EXPECT_EQ(o.out, expected) << o.err;
    // An unreadable image leaves the handle at 0 with a warning.
    o = runKivhost({"-c", "createNode VOR_hdriTexture -n sky; setAttr -type \"string\" sky.fileTextureName \"/no/such.hdr\";"
                          "getAttr sky.hdriTexture"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(contains(o.out, "// Result: 0\n")) << o.out;
    // The warning is accepted on either stream.
    EXPECT_TRUE(contains(o.err + o.out, "cannot read the image")) << o.err;
}

TEST(Kivhost, ImportsTheCornellBoxAndSmallSceneFiles) {
    const std::string box = "/usr/share/doc/embree3/models/cornell_box.obj";
    Outcome o = runKivhost({"--import", box, "-c", "size(`ls -type mesh`)", "-c", "size(`ls -type shadingEngine`)",
                            "-c", "file -i \"" + box + "\"; size(`ls -type mesh`)"});
    EXPECT_EQ(o.status, 0) << o.err;
    // Seven meshes, three shading engines besides initialShadingGroup; a second import adds
    // seven more meshes.
    EXPECT_TRUE(contains(o.out, "// Result: 7\n// Result: 4\n")) << o.out;
    EXPECT_TRUE(contains(o.out, "// Result: 14\n")) << o.out;

    const auto garbage = tempDir() / "garbage.obj";
    // The file holds a vertex with only two coordinates, a face index that is not a number, and
    // trailing control bytes.
    std::ofstream(garbage) << "v 0 0\nf 1 2 x\n\x01\x02";
    o = runKivhost({"--import", garbage.string(), "-c", "print \"never\\n\""});
    // The failed --import alone gives status 1 and stops the run before the -c command.
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(contains(o.err, "// Error: file -import: cannot read")) << o.err;
    EXPECT_FALSE(contains(o.out, "never"));
}
