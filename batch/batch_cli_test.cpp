// Runs the KivBatch program itself on scripts and checks its result files and exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "batch/test_support.h"
#include "tests/scratch_dir.h"

using namespace kiv::batch::test;

namespace {

// Passes the scratch path cli_run.kve as runKivBatch's second argument and returns the exit
// status. It copies the run's stderr text into *err only when a pointer is given, so each call
// replaces what an earlier call left in err.
int runBatch(const std::string& args, std::string* err = nullptr) {
    const BatchRun run = runKivBatch(args, ::kiv::test::scratchDir() + "cli_run.kve");
    if (err != nullptr) *err = run.err;
    return run.status;
}

}  // namespace

// The statuses follow batch_run.h. These cases give 2 for usage (no arguments, three positional
// ones, an unknown option), 0 for --help and --version, and 1 for a file that cannot be opened.
// The file messages must name the path.
TEST(KivBatchCli, UsageHelpVersionAndFileErrors) {
    std::string err;
    EXPECT_EQ(runBatch("", &err), 2);
    EXPECT_NE(err.find("usage: KivBatch"), std::string::npos);
    EXPECT_EQ(runBatch("a b c", &err), 2);
    EXPECT_EQ(runBatch("--bogus a b", &err), 2);
    EXPECT_EQ(runBatch("--help"), 0);
    EXPECT_EQ(runBatch("--version"), 0);
    EXPECT_EQ(runBatch("/nonexistent/script.kvb out.kve", &err), 1);
    EXPECT_NE(err.find("/nonexistent/script.kvb"), std::string::npos);
    EXPECT_NE(err.find("No such file"), std::string::npos);
    // A readable one-line script, so the failure below can come only from the result path: its
    // directory does not exist, so opening it for writing gives status 1.
    const std::string script = ::kiv::test::scratchDir() + "cli_ok.kvb";
    spit(script, "SceneCreate 0\n");
    EXPECT_EQ(runBatch(script + " /nonexistent/dir/out.kve", &err), 1);
    EXPECT_NE(err.find("/nonexistent/dir/out.kve"), std::string::npos);
}

// Each script line's result must appear in order. Any extra or missing line fails the size check
// before the lines are compared. Scene handles change from run to run, so those lines are checked
// by shape through isSceneHandleLine.
TEST(KivBatchCli, SceneScriptWritesExactResultLines) {
    const std::string dir = ::kiv::test::scratchDir();
    const std::string script = dir + "cli_scene.kvb", result = dir + "cli_scene.kve";
    spit(script,
         "SceneCreate 0\nSceneInitialize 2\nSurfaceEnd 224\nLightEnd 248\nMapEnd 267\n"
         "Bad abc\nSceneEnd 4\nSceneCreate 0\nLast 2");
    std::string err;
    EXPECT_EQ(runBatch(script + " " + result, &err), 0) << err;
    const std::string out = slurp(result);
    const std::vector<std::string> expected = {
        "0 <handle>", "2 ", "SurfaceEnd", "LightEnd", "MapEnd", "0 <handle>", "4 1", "0 <handle>",
        // An empty scene still gets its solution block: an empty atlas and no groups.
        "187", "190 0", "192 0", "194 3", "189 1", "71 0"};
    const std::vector<std::string> got = lines(out);
    ASSERT_EQ(got.size(), expected.size()) << out;
    for (std::size_t k = 0; k < got.size(); ++k) {
        if (expected[k] == "0 <handle>")
            EXPECT_TRUE(isSceneHandleLine(got[k])) << got[k];
        else
            EXPECT_EQ(got[k], expected[k]);
    }
    // The result file ends with a newline even though the script's last line has none.
    EXPECT_EQ(out.back(), '\n');
}

// A script that never makes a scene current ends with status 3. Results of the lines before the
// problem stay in the file, but no solution block follows them.
TEST(KivBatchCli, ScriptWithoutSceneReportsAndFails) {
    const std::string dir = ::kiv::test::scratchDir();
    const std::string script = dir + "cli_noscene.kvb", result = dir + "cli_noscene.kve";
    spit(script, "SceneInitialize 2\nMapEnd 267\n");
    std::string err;
    EXPECT_EQ(runBatch(script + " " + result, &err), 3);
    EXPECT_EQ(slurp(result), "2 \nMapEnd\n");
    EXPECT_NE(err.find("no current scene"), std::string::npos);
    // An empty script leaves an empty result file and still counts as a script problem.
    spit(script, "");
    EXPECT_EQ(runBatch(script + " " + result, &err), 3);
    EXPECT_EQ(slurp(result), "");
}

// The result path is tried as the script path itself and then as a symbolic link to it. openScript
// compares device and inode before the result file is opened, so both are refused with status 2
// and the script text stays as written.
TEST(KivBatchCli, ResultFileThatIsTheScriptIsRefusedAndTheScriptKept) {
    const std::string dir = ::kiv::test::scratchDir();
    const std::string script = dir + "cli_self.kvb", link = dir + "cli_self_link.kve";
    const std::string text = "SceneCreate 0\n";
    spit(script, text);
    // Removes a link left by an earlier run, so that ln -s does not fail on an existing name.
    std::remove(link.c_str());
    ASSERT_EQ(std::system(("ln -s '" + script + "' '" + link + "'").c_str()), 0);
    for (const std::string& result : {script, link}) {
        std::string err;
        EXPECT_EQ(runBatch(script + " " + result, &err), 2) << result;
        EXPECT_NE(err.find("is the script"), std::string::npos) << err;
        EXPECT_EQ(slurp(script), text);
    }
    std::string err;
    // A directory given as the script may open for reading. openScript then sees S_ISDIR through
    // fstat and reports status 1.
    EXPECT_EQ(runBatch(dir + " " + dir + "cli_dir.kve", &err), 1);
    EXPECT_NE(err.find("is a directory"), std::string::npos) << err;
}

namespace {

// A scene of one unit square (sample spacing 0.25) under one point light.
const std::string kSquare =
    "SurfaceInstanciate 55 1 0 0 4 0 0 0 1 0 0 1 1 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
    "0 0.25 1\n"
    "PointLightInstanciate 394 1 1 1 0.5 0.5 1 0.0 KIV_INFINITY\n";
// Appended after kSquare to make a prepared scene: four components per texel, lightmaps for all
// surfaces, the sample points, then RadiosityInitialize.
const std::string kPrepare =
    "LightmapSetNumComponents 181 4\nLightmapInstanciateAll 180\nVertexCreate 274\n"
    "RadiosityInitialize 202\n";

// A square of side 1000 at spacing 0.5: a grid of about 4 million points, the most one surface
// may have.
std::string bigSquare(int z) {
    // All four corners share the height z, so bigSquare(0) to bigSquare(4) give five parallel
    // squares. At spacing 0.5 each side of 1000 has 2000 steps, and 2000 × 2000 is the 4 million
    // points of the comment above.
    const std::string s = std::to_string(z);
    return "SurfaceInstanciate 55 1 0 0 4 0 0 " + s + " 1000 0 " + s + " 1000 1000 " + s + " 0 1000 " +
           s + " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0.5 1\n";
}

// One bad-script case: what labels failures, and message is a substring that stderr must contain.
struct BadScript {
    const char* what;
    std::string script;  // after SceneCreate
    std::string message;  // expected on stderr
};

}  // namespace

// Scripts a careless or hostile user may write: each ends with exit status 3, a message that
// names the line, and a result file without NaN (the sanitizer build catches memory faults).
TEST(KivBatchCli, BadScriptsAreReportedByLineAndSolvedSafely) {
    // The header below claims an image far larger than the bytes that follow it, so reading it
    // must end in the "no image could be read" report.
    const std::string dir = ::kiv::test::scratchDir();
    const std::string hdr = dir + "cli_huge_claim.hdr";
    spit(hdr, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 18918 +X 18918\n\x02\x02");
    std::string fiveBig;
    for (int k = 0; k < 5; ++k) fiveBig += bigSquare(k);
    const std::vector<BadScript> cases = {
        {"component count below what a texel is written with",
         kSquare + "LightmapSetNumComponents 181 1\nLightmapInstanciateAll 180\nVertexCreate 274\n"
                   "RadiosityInitialize 202\n",
         "line 4: LightmapSetNumComponents: 1 bytes per texel; lightmaps hold 3 or 4"},
        {"a component count that is not a whole number", kSquare + "LightmapSetNumComponents 181 1e30\n",
         "line 4: LightmapSetNumComponents: 1e30 bytes per texel"},
        {"surfaces replaced after the preparation",
         kSquare + kPrepare + "SurfaceInitialize 52\n" + kSquare.substr(0, kSquare.find('\n') + 1) +
             "RadiosityDoSolution 204\n",
         "line 10: the solution did not run: Solution Not Prepared: the surfaces changed"},
        {"a surface added after the sample points, without a preparation",
         kSquare + "LightmapInstanciateAll 180\nVertexCreate 274\n" +
             kSquare.substr(0, kSquare.find('\n') + 1),
         "the solution did not run: Solution Not Prepared: RadiosityInitialize has not run"},
        {"sample points that failed after the preparation",
         kSquare + kPrepare + bigSquare(0) + bigSquare(1) + bigSquare(2) + bigSquare(3) +
             bigSquare(4) + "VertexCreate 274\n",
         "the sample points were made anew or released after RadiosityInitialize"},
        {"lightmaps beyond the scene budget", fiveBig + "LightmapInstanciateAll 180\n",
         "line 7: LightmapInstanciateAll: the lightmaps would hold"},
        {"a transparency that is not a number",
         "AttributeSetTransparency 164 nan nan nan\nAttributeInstanciate 155 glass\n"
         "SurfaceSetAttributeName 62 glass\n" + kSquare + kPrepare,
         "line 2: AttributeSetTransparency: nan is not a finite value; 0 is used"},
        {"a transparency above 1", "AttributeSetTransparency 164 5 0.5 0.5\n",
         "line 2: AttributeSetTransparency: 5.000000 is outside 0 to 1; clamped"},
        {"a log directory that does not exist",
         "RadiositySetCurrentDir 330 /nonexistent/kiv/logs\n",
         "line 2: RadiositySetCurrentDir: '/nonexistent/kiv/logs' is not a directory"},
        {"an environment image path that is a directory",
         "HDRILightInstanciate 390 1 1 1 0 0 0 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 " + dir +
             " \x02 \x04 2 4 \x01\n",
         "line 2: HDRILightInstanciate: " + dir + " is not a file"},
        {"an environment image that claims far more than it holds",
         "HDRILightInstanciate 390 1 1 1 0 0 0 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 " + hdr +
             " \x02 \x04 2 4 \x01\n",
         "no image could be read from " + hdr},
        {"an environment light colour that is not a number",
         "HDRILightInstanciate 390 nan 1 1 0 0 0 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n",
         "line 2: HDRILightInstanciate: value 1 (nan) is not finite; 0 is used"},
        {"control bytes in a message", "AttributeEnd 255 \x1b[31mred\n",
         "AttributeEnd: \\x1b[31mred is not a scene of this run"},
    };
    const std::string script = dir + "cli_bad.kvb", result = dir + "cli_bad.kve";
    // All cases reuse the same script and result files; --quiet leaves stderr to the script's
    // messages and the final summary.
    for (const BadScript& c : cases) {
        spit(script, "SceneCreate 0\n" + c.script);
        std::string err;
        EXPECT_EQ(runBatch("--quiet " + script + " " + result, &err), 3) << c.what << "\n" << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << "\n" << err;
        // The escape byte from the last case must reach stderr only as the text \x1b written by
        // escapeControls.
        EXPECT_EQ(err.find('\x1b'), std::string::npos) << c.what;
        const std::string out = slurp(result);
        // The solution block tag 187 on a line of its own shows that the solution was still
        // written after the problems.
        EXPECT_NE(out.find("\n187\n"), std::string::npos) << c.what;
        EXPECT_EQ(out.find("nan"), std::string::npos) << c.what;
    }
}

// Every script that once crashed KivBatch or made it misbehave (most found by the interpreter
// fuzzer) runs to an ordinary end.
TEST(KivBatchCli, ScriptsThatOnceCrashedRunToAnOrdinaryEnd) {
    // Runs every file that ls lists in the bundled scripts directory, one name per line.
    const std::string dir = std::string(KIV_SOURCE_DIR) + "/tests/data/scripts/";
    const std::string list = ::kiv::test::scratchDir() + "cli_crashers.txt";
    ASSERT_EQ(std::system(("ls '" + dir + "' > '" + list + "'").c_str()), 0);
    const std::vector<std::string> names = lines(slurp(list));
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        std::string err;
        // The name is single-quoted so that it reaches the command line as one argument.
        const int status = runBatch("--quiet '" + dir + name + "' " + ::kiv::test::scratchDir() +
                                        "cli_crasher.kve",
                                    &err);
        // Only a clean end (0) or reported script problems (3) pass. Statuses 1, 2, 4 and anything
        // else runKivBatch reports fail the case.
        EXPECT_TRUE(status == 0 || status == 3) << name << ": status " << status << "\n" << err;
    }
}

// The exact form factor changes the closed room's atlas, the same at every thread count; a
// mode other than disk or exact is wrong usage.
TEST(KivBatchCli, FormFactorOption) {
    const std::string dir = ::kiv::test::scratchDir();
    const std::string script = std::string(KIV_SOURCE_DIR) + "/tests/data/solve/closed_room_0.2.kvb";
    std::string err;
    // An unknown mode and a bare --form-factor with no value are both usage errors with status 2.
    EXPECT_EQ(runBatch("--form-factor round " + script + " " + dir + "ff_bad.kve", &err), 2);
    EXPECT_NE(err.find("--form-factor needs"), std::string::npos) << err;
    EXPECT_EQ(runBatch("--form-factor", &err), 2);
    const std::string disk = dir + "ff_disk.kve", exact1 = dir + "ff_exact1.kve",
                      exact2 = dir + "ff_exact2.kve";
    // --threads 1 for disk and exact isolates the form factor's effect. The exact run at two
    // threads must then give the same body as the exact run at one.
    ASSERT_EQ(runBatch("--quiet --threads 1 --form-factor disk " + script + " " + disk, &err), 0) << err;
    ASSERT_EQ(runBatch("--quiet --threads 1 --form-factor exact " + script + " " + exact1, &err), 0)
        << err;
    ASSERT_EQ(runBatch("--quiet --threads 2 --form-factor exact " + script + " " + exact2, &err), 0)
        << err;
    // Past the first line, which holds the scene's address.
    auto body = [](const std::string& path) {
        const std::string text = slurp(path);
        // With no newline, find returns npos. std::min clamps it to the size, so substr gives an
        // empty string instead of throwing out_of_range.
        return text.substr(std::min(text.size(), text.find('\n')));
    };
    EXPECT_NE(body(disk), body(exact1));
    EXPECT_EQ(body(exact1), body(exact2));
}
