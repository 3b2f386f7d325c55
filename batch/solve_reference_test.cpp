// Solves the bundled examples and a closed room through KivBatch and compares the result files
// with reference results, byte for byte apart from the scene handle (an address). The full-size
// examples take seconds in an optimised build but minutes with the sanitizers, so the
// sanitizer and debug builds compare the coarse scenes only.
//
// The pair kernel picks its instruction set when the program starts, and the 8-lane kernel
// with fused multiply-add rounds a little differently from the 4-lane one. The reference
// results were made with the 8-lane kernel; where the processor lacks it they are compared
// within the tolerance below instead of to the byte. The references made before the pair
// kernel took its closed forms are kept as *_before.kve: the current ones must stay within
// that tolerance of them.
#include <gtest/gtest.h>

#include "batch/test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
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

struct Solved {
    std::string result;
    int indirectShots = 0;  // "Shoot Start" lines of the indirect phase in the solution log
};

// Solves the script (with extra KivBatch options) and returns the result file.
Solved solveCounted(const std::string& name, const std::string& script,
                    const std::string& options = "") {
    const std::string dir = runDirectory(name);
    std::ofstream(dir + "/scene.kvb") << script;
    std::remove((dir + "/KivRadiosity.log").c_str());
    const BatchRun run = runKivBatch("--quiet " + options + " scene.kvb result.kve",
                                     dir + "/result.kve", dir);
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    Solved s{run.result, 0};
    for (const std::string& l : lines(slurp(dir + "/KivRadiosity.log")))
        if (l.find(" Shoot Start ") != std::string::npos) ++s.indirectShots;
    return s;
}

std::string solve(const std::string& name, const std::string& script,
                  const std::string& options = "") {
    return solveCounted(name, script, options).result;
}

bool eightLaneKernel() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

// Result files that agree line by line, numbers within 1e-5 relative or 1e-6 of the largest
// atlas texel, whichever is larger, plus one unit of the sixth decimal printed (a value that
// moves by far less than the tolerance may still round to the other neighbouring digit).
// Everything that is no number (and the number of lines and values) must be equal.
void expectCloseResult(const std::string& name, const std::string& reference,
                       const std::string& got, double relative = 1e-5) {
    ASSERT_FALSE(reference.empty()) << name;
    const std::vector<std::string> want = lines(reference), have = lines(got);
    ASSERT_EQ(have.size(), want.size()) << name;
    auto tokens = [](const std::string& l) {
        std::vector<std::string> t;
        std::istringstream in(l);
        for (std::string w; in >> w;) t.push_back(w);
        return t;
    };
    double largest = 0.0;
    for (const std::string& l : want) {
        const std::vector<std::string> t = tokens(l);
        if (t.size() == 4 && t[0] == "399")
            for (int k = 1; k < 4; ++k) largest = std::max(largest, std::fabs(std::atof(t[k].c_str())));
    }
    int differing = 0;
    double worst = 0.0;
    for (std::size_t k = 0; k < want.size(); ++k) {
        if ((want[k] == "0 <handle>" || (k == 0 && isSceneHandleLine(want[k]))) &&
            isSceneHandleLine(have[k]))
            continue;
        const std::vector<std::string> a = tokens(have[k]), b = tokens(want[k]);
        bool same = a.size() == b.size();
        for (std::size_t j = 0; same && j < a.size(); ++j) {
            if (a[j] == b[j]) continue;
            char* endA = nullptr;
            char* endB = nullptr;
            const double x = std::strtod(a[j].c_str(), &endA), y = std::strtod(b[j].c_str(), &endB);
            if (*endA != 0 || *endB != 0 || a[j].empty() || b[j].empty()) {
                same = false;
                break;
            }
            const double allowed =
                std::max(relative * std::max(std::fabs(x), std::fabs(y)), 1e-6 * largest) + 1e-6;
            const double off = std::fabs(x - y);
            if (off > allowed || off != off) same = false;
            if (largest > 0.0) worst = std::max(worst, off / largest);
        }
        if (!same && ++differing <= 5)
            ADD_FAILURE() << name << " line " << k + 1 << ": " << have[k] << " != " << want[k];
    }
    EXPECT_EQ(differing, 0) << name << " (largest difference " << worst << " of the largest texel)";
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
            (want[k] == "0 <handle>" || (k == 0 && isSceneHandleLine(want[k])))
                ? isSceneHandleLine(have[k])
                : have[k] == want[k];
        if (!same && ++differing <= 5)
            ADD_FAILURE() << name << " line " << k + 1 << ": " << have[k] << " != " << want[k];
    }
    EXPECT_EQ(differing, 0) << name;
    EXPECT_EQ(got.back(), reference.back()) << name << ": the last line's end differs";
}

}  // namespace

struct Case {
    const char* name;
    std::string script;
    bool full;          // a full-size solve, left to optimised builds
    int indirectShots;  // shots of the indirect phase
};

std::vector<Case> referenceCases() {
    return {
        {"cornell_box_60mm", coarseCornellBox(), false, 21},
        {"closed_room_0.2", slurp(kSource + "/tests/data/solve/closed_room_0.2.kvb"), false, 22},
        {"cornell_box", slurp(kSource + "/examples/cornell_box.kvb"), true, 23},
        {"window_room", slurp(kSource + "/examples/window_room.kvb"), true, 32},
    };
}

TEST(SolveReference, ResultsMatchTheReferenceResultsToTheByte) {
    for (const Case& c : referenceCases()) {
        if (c.full && !KIV_FULL_SOLVES) continue;
        ASSERT_FALSE(c.script.empty()) << c.name;
        const std::string reference = slurp(kSource + "/tests/data/solve/" + c.name + ".kve");
        const Solved got = solveCounted(c.name, c.script);
        if (eightLaneKernel())
            expectSameResult(c.name, reference, got.result);
        else
            expectCloseResult(c.name, reference, got.result);
        EXPECT_EQ(got.indirectShots, c.indirectShots) << c.name;
    }
}

// The references stay within the tolerance of the results made before the pair kernel's
// closed forms, when the arc functions ran on every pair. The closed room is the exception:
// its four walls are alike, so which of them shoots next is decided by rounding among
// near-equal unshot energies, and any change of rounding changes the order of shots (the
// earlier results shot 1 0 3 2 5 4 ..., the current ones 1 0 4 5 3 2 ...). It converges to
// the same solution, within a few thousandths per texel after the 22 shots it makes.
TEST(SolveReference, ReferenceResultsStayWithinToleranceOfTheEarlierResults) {
    for (const Case& c : referenceCases()) {
        const std::string dir = kSource + "/tests/data/solve/";
        const double relative = std::string(c.name) == "closed_room_0.2" ? 5e-3 : 1e-5;
        expectCloseResult(c.name, slurp(dir + c.name + "_before.kve"), slurp(dir + c.name + ".kve"),
                          relative);
    }
}

TEST(SolveReference, EveryThreadCountGivesTheReferenceResult) {
    // The full-size box in optimised builds, the coarse one with the sanitizers.
    const std::string name = KIV_FULL_SOLVES ? "cornell_box" : "cornell_box_60mm";
    const std::string script =
        KIV_FULL_SOLVES ? slurp(kSource + "/examples/cornell_box.kvb") : coarseCornellBox();
    const std::string reference = slurp(kSource + "/tests/data/solve/" + name + ".kve");
    std::string first;
    for (const int threads : {1, 2, 3}) {
        const std::string n = std::to_string(threads);
        const std::string got = solve(name + "_t" + n, script, "--threads " + n);
        if (eightLaneKernel())
            expectSameResult(name + " on " + n + " threads", reference, got);
        else
            expectCloseResult(name + " on " + n + " threads", reference, got);
        // Whatever the kernel, every thread count gives the same bytes.
        if (threads == 1)
            first = got;
        else
            expectSameResult(name + " on " + n + " threads against 1", first, got);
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
