// A floor lit only by an emitting 2 x 2 quad of exitance 2 one unit above it (the README's
// example) solved through KivBatch: the floor centre receives the exitance times the view
// factor of the square from that point (0.554126), the quad facing away lights nothing, no
// "no lights" note is given, and the result is the same at every thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "batch/test_support.h"
#include "tests/scratch_dir.h"

using namespace kiv::batch::test;

namespace {

// The largest red value of the atlas in a result file.
float brightestTexel(const std::string& result) {
    const std::vector<std::string> l = lines(result);
    auto start = std::find(l.begin(), l.end(), "187");
    float m = -1.0f;
    if (start == l.end()) return m;
    for (auto it = start; it != l.end() && it->rfind("71 ", 0) != 0; ++it)
        if (it->rfind("399 ", 0) == 0) m = std::max(m, std::strtof(it->c_str() + 4, nullptr));
    return m;
}

BatchRun solveScript(const std::string& name, const std::string& script,
                     const std::string& options = "") {
    const std::string dir = ::kiv::test::scratchDir() + "emitter_" + name;
    EXPECT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    std::ofstream(dir + "/scene.kvb") << script;
    return runKivBatch(options + " scene.kvb result.kve", dir + "/result.kve", dir);
}

}  // namespace

TEST(EmitterBatch, QuadLightsTheFloorByTheViewFactorOnlyOnItsFront) {
    const std::string script = slurp(std::string(KIV_SOURCE_DIR) + "/tests/data/solve/emitting_quad.kvb");
    const BatchRun one = solveScript("front1", script, "--threads 1");
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.err.find("no lights"), std::string::npos) << one.err;
    EXPECT_NEAR(brightestTexel(one.result), 2.0 * 0.554126, 0.03 * 2.0 * 0.554126);
    const BatchRun three = solveScript("front3", script, "--threads 3");
    EXPECT_EQ(three.result.substr(three.result.find("\n187\n")),
              one.result.substr(one.result.find("\n187\n")));

    // The same corners wound the other way: the quad faces up, away from the floor.
    std::string away = script;
    const std::string front = "-1 -1 1 -1 1 1 1 1 1 1 -1 1";
    const auto at = away.find(front);
    ASSERT_NE(at, std::string::npos);
    away.replace(at, front.size(), "-1 -1 1 1 -1 1 1 1 1 -1 1 1");
    const BatchRun back = solveScript("away", away);
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(brightestTexel(back.result), 0.0f);
}
