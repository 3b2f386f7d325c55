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
using kiv::testing::TestPointLight;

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
        f.cornellBox(45.0f);
        const KivPoint sliver[3] = {{60, 200, 60}, {500, 260, 480}, {70, 215, 90}};
        const kiv::SurfaceSpacing spacing{40.0f, 1, 80.0f, 1};
        f->surfaces.instanciateDirect(3, sliver, nullptr, nullptr, spacing, 0,
                                      KivColor(0.5f, 0.5f, 0.5f));
        f->surfaces.records.endInstance();
        f->lights.instanciate(new TestPointLight(KivColor(1e6f, 1e6f, 1e6f), {275, 540, 275}));
        f->solverParameters.maxShootCount = 6;
        f->solverParameters.convergence = 0.999f;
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

bool sameBits(const KivVertex& a, const KivVertex& b) {
    return std::memcmp(&a.received, &b.received, sizeof a.received) == 0 &&
           std::memcmp(&a.unshot, &b.unshot, sizeof a.unshot) == 0 &&
           std::memcmp(&a.current, &b.current, sizeof a.current) == 0 &&
           a.shotFlags == b.shotFlags;
}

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
            if (!sameBits(one.points[k], many.points[k])) ++differing;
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
            if (!sameBits(one.points[k], many.points[k])) ++differing;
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
