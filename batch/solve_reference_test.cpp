// Solves the bundled examples and a closed room through KivBatch and compares the result files
// with reference results, byte for byte apart from the scene handle (an address). The full-size
// examples take seconds in an optimised build but minutes with the sanitizers, so the
// sanitizer and debug builds compare the coarse scenes only.
#include <gtest/gtest.h>

#include "batch/test_support.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/scratch_dir.h"

using namespace kiv::batch::test;

namespace {

const std::string kSource = KIV_SOURCE_DIR;

// A scratch directory with examples/ beside run/, so that paths like ../examples/x resolve.
std::string runDirectory(const std::string& name) {
    const std::string dir = ::kiv::test::scratchDir() + "solve_" + name;
    const std::string cmd = "mkdir -p '" + dir + "/run' && ln -sfn '" + kSource + "/examples' '" +
                            dir + "/examples'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return dir + "/run";
}

// The Cornell box example with 60 mm instead of 20 mm between sample points.
std::string coarseCornellBox() {
    std::string script = slurp(kSource + "/examples/cornell_box.kvb");
    for (std::size_t at = 0; (at = script.find(" 20.000000 1\n", at)) != std::string::npos;)
        script.replace(at, 13, " 60.000000 1\n");
    return script;
}

// Solves the script (with extra KivBatch options) and returns the result file.
std::string solve(const std::string& name, const std::string& script,
                  const std::string& options = "") {
    const std::string dir = runDirectory(name);
    std::ofstream(dir + "/scene.kvb") << script;
    const BatchRun run = runKivBatch("--quiet " + options + " scene.kvb result.kve",
                                     dir + "/result.kve", dir);
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    return run.result;
}

// Line by line equality; the reference's "0 <handle>" matches any SceneCreate result.
void expectSameResult(const std::string& name, const std::string& reference,
                      const std::string& got) {
    ASSERT_FALSE(reference.empty()) << name;
    const std::vector<std::string> want = lines(reference), have = lines(got);
    ASSERT_EQ(have.size(), want.size()) << name;
    int differing = 0;
    for (std::size_t k = 0; k < want.size(); ++k) {
        const bool same =
            want[k] == "0 <handle>" ? isSceneHandleLine(have[k]) : have[k] == want[k];
        if (!same && ++differing <= 5)
            ADD_FAILURE() << name << " line " << k + 1 << ": " << have[k] << " != " << want[k];
    }
    EXPECT_EQ(differing, 0) << name;
    EXPECT_EQ(got.back(), reference.back()) << name << ": the last line's end differs";
}

}  // namespace

TEST(SolveReference, ResultsMatchTheReferenceResultsToTheByte) {
    struct Case {
        const char* name;
        std::string script;
        bool full;  // a full-size solve, left to optimised builds
    };
    const std::vector<Case> cases = {
        {"cornell_box_60mm", coarseCornellBox(), false},
        {"closed_room_0.2", slurp(kSource + "/tests/data/solve/closed_room_0.2.kvb"), false},
        {"cornell_box", slurp(kSource + "/examples/cornell_box.kvb"), true},
        {"window_room", slurp(kSource + "/examples/window_room.kvb"), true},
    };
    for (const Case& c : cases) {
        if (c.full && !KIV_FULL_SOLVES) continue;
        ASSERT_FALSE(c.script.empty()) << c.name;
        const std::string reference = slurp(kSource + "/tests/data/solve/" + c.name + ".kve");
        expectSameResult(c.name, reference, solve(c.name, c.script));
    }
}

TEST(SolveReference, EveryThreadCountGivesTheReferenceResult) {
    // The full-size box in optimised builds, the coarse one with the sanitizers.
    const std::string name = KIV_FULL_SOLVES ? "cornell_box" : "cornell_box_60mm";
    const std::string script =
        KIV_FULL_SOLVES ? slurp(kSource + "/examples/cornell_box.kvb") : coarseCornellBox();
    const std::string reference = slurp(kSource + "/tests/data/solve/" + name + ".kve");
    for (const int threads : {1, 2, 3}) {
        const std::string n = std::to_string(threads);
        expectSameResult(name + " on " + n + " threads", reference,
                         solve(name + "_t" + n, script, "--threads " + n));
    }
}

TEST(SolveReference, ThreadCountsOutsideOneTo256AreUsageErrors) {
    const std::string dir = runDirectory("bad_threads");
    for (const char* arg : {"--threads", "--threads 0", "--threads -2", "--threads x",
                            "--threads 3x", "--threads 257"}) {
        const BatchRun run = runKivBatch(std::string(arg) + " scene.kvb result.kve",
                                         dir + "/result.kve", dir);
        EXPECT_EQ(run.status, 2) << arg;
        EXPECT_NE(run.err.find("--threads"), std::string::npos) << arg << ": " << run.err;
    }
}
