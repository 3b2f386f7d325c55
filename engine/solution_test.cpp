/*
 * Tests of the solution driver, run on a small lit box or on hand-built scenes. Each test checks
 * the log that a solution writes (its headings, shot lines, quit lines and refusals), the counters
 * and progress left in the scene's solution state, and the surface flags that divergence handling
 * sets and clears. Most tests call initialize, then setCurrentDir, then doSolution, because the
 * log goes to the directory stored before the solution starts. The last test drives the same work
 * through the C interface.
 */
#include "engine/solution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/api/radiosity_api.h"
#include "engine/lightmap.h"
#include "engine/log_test_support.h"
#include "engine/solve_test_scene.h"

using kiv::SolutionDriver;
using kiv::testing::SceneFixture;
using kiv::testing::TestPointLight;

namespace {

// Each call asks the shared test support for a log directory with this file's prefix; readLog
// returns the lines of the log written there, each keeping its newline, which is why the expected
// lines end in "\n".
std::string logDir() { return kiv::testing::logDir("kiv_solution_test_"); }
using kiv::testing::readLog;

// Whole-line match, so the trailing newline must be part of the expected text.
bool hasLine(const std::vector<std::string>& lines, const std::string& l) {
    for (const auto& x : lines)
        if (x == l) return true;
    return false;
}

// A line shorter than the prefix never matches, because compare then sees fewer characters than
// the prefix holds.
bool hasPrefix(const std::vector<std::string>& lines, const std::string& p) {
    for (const auto& x : lines)
        if (x.compare(0, p.size(), p) == 0) return true;
    return false;
}

// A small lit box ready to solve, its log going to a fresh directory.
struct LitBox {
    // Owns the scene for the whole test; driver() and solve() make drivers that refer to it, so
    // they must not outlive the box.
    SceneFixture f;
    std::string dir = logDir();
    // The interval is passed on to cornellBox and is 90 unless a test asks otherwise. The single
    // point light near the top of the box, with a strength of 1e6 per channel, is the scene's only
    // light, so the direct phase makes exactly one light shot.
    explicit LitBox(float interval = 90.0f) {
        f.cornellBox(interval);
        f->lights.instanciate(new TestPointLight(KivColor(1e6f, 1e6f, 1e6f), {275, 540, 275}));
        // Removes any log left in the directory, so a test never reads lines from an earlier run.
        std::remove((dir + "KivRadiosity.log").c_str());
    }
    SolutionDriver driver() { return SolutionDriver(*f); }
    // A failed preparation ends only this helper through ASSERT_TRUE; the test itself keeps
    // running and then fails on its own log checks.
    void solve() {
        SolutionDriver d(*f);
        ASSERT_TRUE(d.initialize());
        d.setCurrentDir(dir.c_str());
        d.doSolution();
    }
    std::vector<std::string> log() { return readLog(dir); }
};

// Answers 1 at the first check, so each loop that asks the quit callback stops before its first
// shot.
KivLong alwaysQuit(void*) { return 1; }
// The user data must point to an int; each call adds one to it.
void countCall(void* data) { ++*static_cast<int*>(data); }

}  // namespace

TEST(Solution, LogHeadingsOfAFullRun) {
    LitBox b;
    int ends = 0;
    b.f->solution.end = countCall;
    b.f->solution.endData = &ends;
    b.f->solverParameters.maxShootCount = 3;
    b.solve();
    const auto log = b.log();
    ASSERT_GE(log.size(), 20u);
    EXPECT_EQ(log[0], "######## KivRadiosity Log File ########\n");
    // Only the fixed head of the line is compared, because the counts that follow depend on the
    // box's tessellation.
    EXPECT_EQ(log[3].compare(0, 10, "pSurf ... "), 0);
    for (int k = 0; k < 6; ++k) {
        char head[32];
        std::snprintf(head, sizeof head, "\tsceneBBox%02d ... ", k);
        EXPECT_EQ(log[5 + static_cast<std::size_t>(k)].compare(0, std::strlen(head), head), 0) << k;
    }
    EXPECT_EQ(log[11].compare(0, 27, "Estimate Calculation Time: "), 0);
    for (const char* l :
         {"Direct Shoot Log Start\n", "\ttype:1, index:0 Direct Light Done\n",
          "Direct Shoot Log End\n", "Indirect Shoot Count Log\n",
          "End Indirect Shoot Calculation\n", "######## KivRadiosity Log File END ########\n"})
        EXPECT_TRUE(hasLine(log, l)) << l;
    EXPECT_TRUE(hasPrefix(log, "\t1 Shoot Start ...  End.\tTIME:"));
    EXPECT_TRUE(hasPrefix(log, "\t3 Shoot Start ... "));
    EXPECT_FALSE(hasPrefix(log, "\t4 Shoot Start ... "));
    EXPECT_TRUE(hasPrefix(log, "TotalTime:\t"));
    EXPECT_EQ(log.back(), "######## KivRadiosity Log File END ########\n");
    // The end callback runs once per solution.
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(b.f->solution.iterationCount, 4);
    EXPECT_TRUE(std::isfinite(b.f->solution.progress));
    // After the run the shoot type is back at 0.
    EXPECT_EQ(b.f->shooting.shootType, 0);
    // A second solution counts on.
    SolutionDriver(*b.f).doSolution();
    EXPECT_EQ(b.f->solution.solutionCount, 2);
}

// With neither phase enabled, the log holds only the twelve heading lines and one blank line, 13
// in all, and no shot is counted.
TEST(Solution, BothPhasesOffGiveTheShortLog) {
    LitBox b;
    b.f->solverParameters.directLightShoot = 0;
    b.f->solverParameters.indirectLightShoot = 0;
    b.solve();
    const auto log = b.log();
    ASSERT_EQ(log.size(), 13u);
    EXPECT_EQ(log[11].compare(0, 27, "Estimate Calculation Time: "), 0);
    EXPECT_EQ(log[12], "\n");
    EXPECT_EQ(b.f->solution.iterationCount, 0);
}

// Blank lines are dropped from the tail before comparison, so only the order of the text lines is
// checked from the direct heading onwards.
TEST(Solution, QuitAtOnceBreaksBothLoops) {
    LitBox b;
    b.f->solution.quit = alwaysQuit;
    b.solve();
    const auto log = b.log();
    std::vector<std::string> tail;
    bool started = false;
    for (const auto& l : log) {
        if (l == "Direct Shoot Log Start\n") started = true;
        if (started && l != "\n") tail.push_back(l);
    }
    // The texts are compared exactly as the driver writes them.
    const std::vector<std::string> expected = {
        "Direct Shoot Log Start\n",
        "\tQuitCallBack is calles. Break.\n",
        "Direct Shoot Log End\n",
        "Indirect Shoot Count Log\n",
    };
    ASSERT_GE(tail.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(tail[i], expected[i]);
    // The direct phase made no shot, so no surface has energy: the indirect loop finds no
    // shooter and closes without lines of its own.
    EXPECT_EQ(b.f->solution.iterationCount, 0);
}

// Two solutions run on one preparation: the first makes only the direct shots, the second runs
// only the indirect loop with quit requested, so it has energy to find a shooter but stops at
// once.
TEST(Solution, IndirectLoopQuitWritesBreakAndClosingLines) {
    LitBox b;
    SolutionDriver d = b.driver();
    ASSERT_TRUE(d.initialize());
    d.setCurrentDir(b.dir.c_str());
    // Direct shots first, then the quit request for the indirect loop.
    b.f->solverParameters.indirectLightShoot = 0;
    d.doSolution();
    b.f->solution.quit = alwaysQuit;
    b.f->solverParameters.indirectLightShoot = 1;
    b.f->solverParameters.directLightShoot = 0;
    d.doSolution();
    const auto log = b.log();
    std::vector<std::string> body;
    for (const auto& l : log)
        if (l != "\n") body.push_back(l);
    // No shot was timed, so the total time prints as zero.
    const std::vector<std::string> expected = {
        "Indirect Shoot Count Log\n", "\tQuitCallBack is calles. Break.\n",
        "TotalTime:\t0.000000 sec\n", "End Indirect Shoot Calculation\n"};
    ASSERT_GE(body.size(), 12u);
    // After the blank lines are dropped, the second solution's indirect block starts at the tenth
    // remaining line.
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(body[9 + i], expected[i]);
}

// A shot limit of 0 and a convergence of 0 each still allow exactly one indirect shot; with the
// light's shot that gives an iterationCount of 1 + 1 = 2.
TEST(Solution, ShotLimitZeroAndConvergenceZeroStillMakeOneShot) {
    struct Case {
        int maxShoot;
        float convergence;
    };
    for (const Case c : {Case{0, 0.99f}, Case{65535, 0.0f}}) {
        SCOPED_TRACE(c.maxShoot);
        LitBox b;
        b.f->solverParameters.maxShootCount = c.maxShoot;
        b.f->solverParameters.convergence = c.convergence;
        b.solve();
        const auto log = b.log();
        EXPECT_TRUE(hasPrefix(log, "\t1 Shoot Start ... "));
        EXPECT_FALSE(hasPrefix(log, "\t2 Shoot Start ... "));
        EXPECT_EQ(b.f->solution.iterationCount, 2);
    }
}

// An energy update that lowers the progress after a surface shot records that shooter as
// diverging: its status gets the divergence text, it gains flag 0x08 and it is added to the
// divergence list.
TEST(Solution, DivergingSurfaceIsFlaggedSkippedAndRestored) {
    LitBox b;
    SolutionDriver d = b.driver();
    ASSERT_TRUE(d.initialize());
    d.setCurrentDir(b.dir.c_str());
    KivScene& s = *b.f;
    s.shooting.shootType = kiv::kShootSurface;
    // Surface 3 (the left wall) is the shooter whose shot set the progress back.
    s.solution.initialTotalEnergy = 1.0f;
    s.solution.progress = 0.5f;
    // Giving every point one unit of unshot energy against an initial total of 1 makes the update
    // lower the progress from 0.5.
    for (auto& v : s.vertices.direct) v.unshot = KivColor(1.0f, 1.0f, 1.0f);
    s.surfaces.records[1].setFlags(0x08);  // already excluded by the caller: stays so
    s.shooting.shooterIndex = 1;
    // Surface 1 already carries 0x08, so the same fall in progress records nothing for it.
    d.setCurrentTotalEnergy();
    EXPECT_TRUE(s.solution.divergence.empty());
    s.solution.progress = 0.5f;
    s.shooting.shooterIndex = 3;
    d.setCurrentTotalEnergy();
    EXPECT_NE(std::string(s.solution.status).find(" Energy Divergence Occur!"), std::string::npos);
    EXPECT_NE(s.surfaces.records[3].getFlags() & 0x08, 0);
    ASSERT_EQ(s.solution.divergence.size(), 1u);
    EXPECT_EQ(s.solution.divergence[0], 3);
    kiv::Shooter sh(s);
    // Each pick has its surface's unshot energy cleared, so the next pick is another surface. The
    // loop stops at the first negative answer, or after 20 picks, and checks that the two flagged
    // surfaces are never chosen.
    for (int i = 0; i < 20; ++i) {
        const int next = sh.chooseNextSurface();
        if (next < 0) break;
        EXPECT_NE(next, 3);
        EXPECT_NE(next, 1);
        const KivParentSurface& f = s.surfaces.records[next];
        for (int k = 0; k < f.vertTotalCount; ++k)
            s.vertices.direct[f.vertArrayIndex + k].unshot = KivColor::make(0, 0, 0);
    }
    // The end of a solution gives the flag back, only to the surface that diverged.
    s.solverParameters.indirectLightShoot = 0;
    // Only the direct phase runs here; ending the solution gives back the flags of the listed
    // surfaces and empties the list.
    d.doSolution();
    EXPECT_EQ(s.surfaces.records[3].getFlags() & 0x08, 0);
    EXPECT_NE(s.surfaces.records[1].getFlags() & 0x08, 0);
    EXPECT_TRUE(s.solution.divergence.empty());
}

// A stored directory ends in exactly one separator: '/' is appended unless the text already ends
// in '\\' or '/', and an empty directory stays empty.
TEST(Solution, CurrentDirGetsOneSeparator) {
    SceneFixture f;
    SolutionDriver d(*f);
    struct Case {
        const char* in;
        const char* stored;
    };
    for (const Case c : {Case{"C:\\work", "C:\\work/"}, Case{"C:\\work\\", "C:\\work\\"},
                         Case{"/tmp/x/", "/tmp/x/"}, Case{"", ""}, Case{"dir", "dir/"}}) {
        d.setCurrentDir(c.in);
        EXPECT_STREQ(f->currentDir, c.stored) << c.in;
    }
    // A directory that cannot be stored with its separator is refused whole.
    const std::string longDir(259, 'a');
    // 259 characters plus the separator do not fit, so the value stored before, "dir/", is kept.
    d.setCurrentDir(longDir.c_str());
    EXPECT_STREQ(f->currentDir, "dir/");
    // 258 characters plus the appended '/' still fit.
    const std::string fits(258, 'b');
    d.setCurrentDir(fits.c_str());
    EXPECT_EQ(std::string(f->currentDir), fits + "/");
}

// A scene with no surfaces still prepares, logs zero counts and closes its log, and the progress
// does not become NaN from an empty total.
TEST(Solution, SceneWithoutSurfacesStillLogsAndEnds) {
    SceneFixture f;
    const std::string dir = logDir();
    SolutionDriver d(*f);
    ASSERT_TRUE(d.initialize());
    d.setCurrentDir(dir.c_str());
    d.doSolution();
    const auto log = readLog(dir);
    EXPECT_TRUE(hasPrefix(log, "pSurf ... 0(0)\tvert ... 0(0)\tcell ... 0"));
    EXPECT_EQ(log.back(), "######## KivRadiosity Log File END ########\n");
    EXPECT_TRUE(std::isfinite(f->solution.progress));
}

// A quad with no light and no energy: each way of computing the progress must end at exactly 1
// instead of dividing by zero.
TEST(Solution, EnergyUpdateWithoutLightsOrEnergyStaysFinite) {
    SceneFixture f;
    f.quad({0, 0, 0}, {100, 0, 0}, {0, 0, 100}, {50, 100, 50}, 50.0f);
    SolutionDriver d(*f);
    ASSERT_TRUE(d.initialize());
    // Direct phase without lights.
    f->shooting.shootType = kiv::kShootLight;
    d.setCurrentTotalEnergy();
    EXPECT_EQ(f->solution.progress, 1.0f);
    // Indirect phase with a zero initial total.
    f->shooting.shootType = kiv::kShootSurface;
    f->solution.progress = 0.0f;
    d.setInitialTotalEnergy();
    d.setCurrentTotalEnergy();
    EXPECT_EQ(f->solution.progress, 1.0f);
    // A surface whose inside count is zero adds nothing instead of 0/0.
    f->surfaces.records[0].vertInnerCount = 0;
    EXPECT_EQ(d.receivedTotal(), 0.0f);
}

// A 5000 by 5000 quad at an interval of 1 needs more sample points than the preparation may
// create, so initialize fails and leaves the limit status.
TEST(Solution, TooManySamplePointsStopsTheSolutionWithAClearMessage) {
    SceneFixture f;
    f.quad({0, 0, 0}, {5000, 0, 0}, {0, 0, 5000}, {50, 100, 50}, 1.0f);
    f->lights.instanciate(new TestPointLight(KivColor(1, 1, 1), {0, 10, 0}));
    const std::string dir = logDir();
    std::remove((dir + "KivRadiosity.log").c_str());
    SolutionDriver d(*f);
    EXPECT_FALSE(d.initialize());
    EXPECT_STREQ(f->solution.status, kiv::kStatusSampleLimit);
    d.setCurrentDir(dir.c_str());
    d.doSolution();
    const auto log = readLog(dir);
    // The refused solution writes the three heading lines and then the status followed by ".\n",
    // and makes no shot.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[3], std::string(kiv::kStatusSampleLimit) + ".\n");
    EXPECT_EQ(f->solution.iterationCount, 0);
}

// Shooting needs the points and the grid that the preparation made for the surfaces as they
// are: without a preparation, or after any of them changed, the solution says why and shoots
// nothing.
TEST(Solution, UnpreparedOrStalePreparationIsRefusedWithItsReason) {
    struct Case {
        const char* reason;
        void (*change)(LitBox&);
    };
    // The first case never prepares; each of the others prepares and then undoes part of what the
    // preparation recorded: new sample points (made directly or through end), a released grid, or
    // a surface added.
    const Case cases[] = {
        {"RadiosityInitialize has not run", nullptr},
        {"the sample points were made anew",
         [](LitBox& b) { b.f->vertices.createDirect(b.f->surfaces, b.f->lightmaps); }},
        {"the sample points were made anew", [](LitBox& b) { b.driver().end(); }},
        {"the voxel grid was released", [](LitBox& b) { b.f->voxels.endCells(); }},
        {"the surfaces changed",
         [](LitBox& b) { b.f.quad({0, 0, 0}, {100, 0, 0}, {0, 0, 100}, {50, 100, 50}, 50.0f); }},
    };
    for (const Case& c : cases) {
        LitBox b;
        SolutionDriver d = b.driver();
        // Only the cases that undo something prepare first.
        if (c.change != nullptr) {
            ASSERT_TRUE(d.initialize());
            c.change(b);
        }
        d.setCurrentDir(b.dir.c_str());
        d.doSolution();
        EXPECT_TRUE(kiv::isRefusalStatus(b.f->solution.status)) << c.reason;
        EXPECT_NE(std::strstr(b.f->solution.status, c.reason), nullptr) << b.f->solution.status;
        EXPECT_EQ(b.f->solution.iterationCount, 0) << c.reason;
        const auto log = b.log();
        // Every refusal gives the same four-line log, its last line being the status with ".\n".
        ASSERT_EQ(log.size(), 4u) << c.reason;
        EXPECT_EQ(log[3], std::string(b.f->solution.status) + ".\n");
    }
}

// Points laid before a surface was added are laid again by the preparation, and lightmaps made
// again (with another component count) after the points are the ones the solution writes.
TEST(Solution, PreparationFollowsSurfacesAndLightmapsChangedAfterThePoints) {
    LitBox b;
    using kiv::LightmapKind;
    // Lightmaps with 3 components are made, and the points laid on them, before the extra quad
    // exists.
    b.f->lightmaps.components = 3;
    kiv::instanciateAllLightmaps(b.f->surfaces, b.f->lightmaps, LightmapKind::Direct);
    b.f->vertices.createDirect(b.f->surfaces, b.f->lightmaps);
    const std::size_t before = b.f->vertices.direct.size();
    b.f.quad({0, 0, 0}, {100, 0, 0}, {0, 0, 100}, {50, 100, 50}, 50.0f);
    SolutionDriver d = b.driver();
    ASSERT_TRUE(d.initialize());
    // The preparation lays the points again and includes the new quad, so there are more of them
    // than before.
    EXPECT_GT(b.f->vertices.direct.size(), before);
    // The lightmaps are made again with 4 components after the preparation; the solution must
    // write into these.
    b.f->lightmaps.components = 4;
    ASSERT_TRUE(kiv::instanciateAllLightmaps(b.f->surfaces, b.f->lightmaps, LightmapKind::Direct));
    b.f->solverParameters.maxShootCount = 1;
    d.setCurrentDir(b.dir.c_str());
    d.doSolution();
    EXPECT_GT(b.f->solution.iterationCount, 0);
    int lit = 0;
    for (const KivParentSurface& f : b.f->surfaces.records) {
        const unsigned char* t = f.getLightmap();
        ASSERT_NE(t, nullptr);
        // Texels are read 4 bytes apart: the fourth byte of each must be 255, and the first counts
        // as lit when it is above zero.
        for (int k = 0; k < f.getWidth() * f.getHeight(); ++k) {
            EXPECT_EQ(t[4 * k + 3], 255);
            lit += t[4 * k] > 0;
        }
    }
    EXPECT_GT(lit, 0);
}

// When the log cannot be opened, the solution still makes its two shots and the log file stays
// null.
TEST(Solution, UnwritableLogDirectoryRunsWithoutLog) {
    LitBox b;
    SolutionDriver d = b.driver();
    ASSERT_TRUE(d.initialize());
    d.setCurrentDir("/nonexistent-kiv-dir/deeper");
    b.f->solverParameters.maxShootCount = 1;
    d.doSolution();
    EXPECT_EQ(b.f->solution.iterationCount, 2);
    EXPECT_EQ(b.f->logFile, nullptr);
}

// Mode bit 0x02 adds the interactive phase after the indirect loop; it must leave finite, and in
// sum positive, energy on the indirect points.
TEST(Solution, InteractivePhaseFillsTheIndirectPoints) {
    LitBox b;
    b.f->currentMode = 0x02;
    b.f->solverParameters.maxShootCount = 4;
    b.solve();
    const auto log = b.log();
    for (const char* l : {"Indirect Shoot Count Log\n", "End Indirect Shoot Calculation\n",
                          "Indirect Shoot for INTERACTIVE Count Log\n"})
        EXPECT_TRUE(hasLine(log, l)) << l;
    ASSERT_FALSE(b.f->vertices.indirect.empty());
    float indirect = 0.0f;
    for (const auto& v : b.f->vertices.indirect) {
        ASSERT_TRUE(std::isfinite(v.indirect.r) && std::isfinite(v.received.r));
        indirect += v.indirect.r;
    }
    EXPECT_GT(indirect, 0.0f);
    // Every ordinary point gave its energy to the indirect points.
    for (const auto& v : b.f->vertices.direct) ASSERT_EQ(v.unshot.r, 0.0f);
}

// Mode bit 0x10 without any environment light only writes the survey lines; the shot count matches
// a plain run with one indirect shot.
TEST(Solution, EnvironmentModeWithoutEnvironmentLightsOnlyLogsTheSurveyBlock) {
    LitBox b;
    b.f->currentMode = 0x10;
    b.f->solverParameters.maxShootCount = 1;
    b.solve();
    const auto log = b.log();
    for (const char* l : {"Survey Multple Log\n", "\tHDRILight AlreadyShoot is KIV_FALSE.\n",
                          "\tThere is not HDRILight.\n"})
        EXPECT_TRUE(hasLine(log, l)) << l;
    EXPECT_EQ(b.f->solution.iterationCount, 2);
}

// Through the C interface: after Initialize, GetStatus copies an empty status over the buffer's
// "x", the mode reads back as it was set, and setting a null iteration callback leaves a solution
// that still runs and is counted once.
TEST(RadiosityApi, StatusCopyAndCallbacks) {
    SceneFixture f;
    KivRadiosity_Initialize();
    char buf[256] = "x";
    KivRadiosity_GetStatus(buf);
    EXPECT_STREQ(buf, "");
    KivRadiosity_SetCurrentMode(0x12);
    EXPECT_EQ(KivRadiosity_GetCurrentMode(), 0x12);
    int iterations = 0;
    KivRadiosity_SetCallBack_Iteration(countCall, &iterations);
    KivRadiosity_SetCallBack_Iteration(nullptr, nullptr);
    KivRadiosity_SetCurrentDir(const_cast<char*>("/nonexistent-kiv-dir"));
    KivRadiosity_DoSolution();  // null callbacks are skipped
    EXPECT_EQ(KivRadiosity_GetDoSolutionCount(), 1);
}
