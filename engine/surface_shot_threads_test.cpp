// Surface shots on several threads: every energy and state of every sample point is the same,
// to the bit, as on one thread.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/api/radiosity_api.h"
#include "engine/log_test_support.h"
#include "engine/solve_test_scene.h"

namespace {

using kiv::testing::SceneFixture;

// What a solve leaves in the sample points, compared as bits.
struct Outcome {
    std::vector<KivVertex> points;
    int shots = 0;
    std::uint64_t replays = 0;
};

// The lit box with a thin triangle leaning across it, whose shadow falls on several
// threads' shares of the receiving points.
Outcome solveBox(int threads, bool alwaysReplay = false) {
    KivRadiosity_SetThreadCount(threads);
    Outcome out;
    {
        SceneFixture f;
        f.slantedSliverBox();
        kiv::SolutionDriver driver(*f);
        EXPECT_TRUE(driver.initialize());
        f->shooting.alwaysReplay = alwaysReplay;
        const std::string dir = kiv::testing::logDir("kiv_threads_test_");
        driver.setCurrentDir(dir.c_str());
        driver.doSolution();
        out.points = f->vertices.direct;
        out.shots = f->solution.iterationCount;
        out.replays = f->shooting.replayCount;
    }
    KivRadiosity_SetThreadCount(1);
    return out;
}

using kiv::testing::sameEnergyBits;

}  // namespace

TEST(SurfaceShotThreads, EveryThreadCountGivesTheSameEnergiesToTheBit) {
    const Outcome one = solveBox(1);
    ASSERT_GT(one.shots, 1);
    ASSERT_FALSE(one.points.empty());
    for (const int threads : {2, 3, 5}) {
        const Outcome many = solveBox(threads);
        ASSERT_EQ(many.points.size(), one.points.size()) << threads;
        int differing = 0;
        for (std::size_t k = 0; k < one.points.size(); ++k)
            if (!sameEnergyBits(one.points[k], many.points[k])) ++differing;
        EXPECT_EQ(differing, 0) << threads << " threads";
    }
}

// The replay that recovers the shadow cache left by another thread's pairs is rare in real
// scenes. Forced wherever a thread does not know the cache, it runs here on every thread's
// share (the sanitizer build checks its reads) and must leave every energy and flag as the
// sequential shot does. In this scene of opaque surfaces a wrong cache would not change an
// answer, so this checks that the replay disturbs nothing, not which blocker it finds.
TEST(SurfaceShotThreads, ReplayingTheEarlierPairsGivesTheSequentialCache) {
    const Outcome one = solveBox(1);
    for (const int threads : {2, 3}) {
        const Outcome many = solveBox(threads, true);
        EXPECT_GT(many.replays, 0u) << threads;
        ASSERT_EQ(many.points.size(), one.points.size()) << threads;
        int differing = 0;
        for (std::size_t k = 0; k < one.points.size(); ++k)
            if (!sameEnergyBits(one.points[k], many.points[k])) ++differing;
        EXPECT_EQ(differing, 0) << threads << " threads";
    }
}

TEST(SurfaceShotThreads, ThreadCountIsClampedToAtLeastOne) {
    KivRadiosity_SetThreadCount(0);
    EXPECT_EQ(KivRadiosity_GetThreadCount(), 1);
    KivRadiosity_SetThreadCount(4);
    EXPECT_EQ(KivRadiosity_GetThreadCount(), 4);
    KivRadiosity_SetThreadCount(1);
}
