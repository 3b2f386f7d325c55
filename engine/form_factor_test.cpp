// The exact form factor of the sample cells: view factors between unit squares, the energy
// balance of a closed grey room, and the same energies at every thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/api/radiosity_api.h"
#include "engine/log_test_support.h"
#include "engine/pair_kernel.h"
#include "engine/solve_test_scene.h"
#include "engine/voxel_grid.h"

namespace {

using kiv::testing::SceneFixture;
using kiv::testing::TestPointLight;

// The view factor from a unit square to another as one surface shot finds it: the shooter
// sends unshot 1 from every point, and the receiver's area-weighted received energy over pi
// is the share of the shooter's energy it catches.
float shotViewFactor(int mode, bool perpendicular, float interval) {
    SceneFixture f;
    KivRadiosity_SetFormFactorMode(mode);
    const int shooter = f.quad({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5f, 0.5f, 5}, interval);
    const int receiver =
        perpendicular ? f.quad({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0.5f, 5, 0.5f}, interval)
                      : f.quad({0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {0.5f, 0.5f, -5}, interval);
    KivScene& s = *f;
    EXPECT_GE(s.vertices.createDirect(s.surfaces, s.lightmaps), 0);
    kiv::buildVoxelGrid(s);
    kiv::Shooter(s).initialize();
    const KivParentSurface& S = s.surfaces.records[shooter];
    for (int k = 0; k < S.vertTotalCount; ++k)
        s.vertices.direct[S.vertArrayIndex + k].unshot = KivColor(1.0f, 1.0f, 1.0f);
    s.shooting.shootType = kiv::kShootSurface;
    s.shooting.shooterIndex = shooter;
    kiv::Shooter sh(s);
    sh.setShooterParam();
    sh.surfaceShot();
    const KivParentSurface& R = s.surfaces.records[receiver];
    double sum = 0.0, area = 0.0;
    for (int k = 0; k < R.vertTotalCount; ++k) {
        const KivVertex& v = s.vertices.direct[R.vertArrayIndex + k];
        if (!(v.inside() > 0.0f)) continue;
        sum += static_cast<double>(v.received.r) * v.area;
        area += v.area;
    }
    return static_cast<float>(sum / area / 3.1415927);
}

// Six grey quads facing into a 4 x 4 x 3 m room, a 1000 W lamp at (2, 2, 2.5), solved to a
// the given convergence. Every wall absorbs half of what reaches it, so the area-weighted mean
// irradiance is exactly 1000 / (80 x 0.5) = 25.
struct RoomOutcome {
    std::vector<KivVertex> points;
    double mean = 0.0;
    float floorCentre = 0.0f;
};

RoomOutcome solveRoom(int mode, int threads, float interval, float convergence = 0.99f) {
    KivRadiosity_SetThreadCount(threads);
    RoomOutcome out;
    {
        SceneFixture f;
        KivRadiosity_SetFormFactorMode(mode);
        const float X = 4.0f, Y = 4.0f, Z = 3.0f;
        const KivPoint c = KivPoint::make(2.0f, 2.0f, 1.5f);
        const int floor = f.quad({0, 0, 0}, {X, 0, 0}, {0, Y, 0}, c, interval);
        f.quad({0, 0, Z}, {X, 0, Z}, {0, Y, Z}, c, interval);
        f.quad({0, 0, 0}, {X, 0, 0}, {0, 0, Z}, c, interval);
        f.quad({0, Y, 0}, {X, Y, 0}, {0, Y, Z}, c, interval);
        f.quad({0, 0, 0}, {0, Y, 0}, {0, 0, Z}, c, interval);
        f.quad({X, 0, 0}, {X, Y, 0}, {X, 0, Z}, c, interval);
        f->lights.instanciate(
            new TestPointLight(KivColor(1000.0f, 1000.0f, 1000.0f), {2, 2, 2.5f}));
        f->solverParameters.maxShootCount = 2000;
        f->solverParameters.convergence = convergence;
        kiv::SolutionDriver driver(*f);
        EXPECT_TRUE(driver.initialize());
        const std::string dir = kiv::testing::logDir("kiv_exactff_test_");
        driver.setCurrentDir(dir.c_str());
        driver.doSolution();
        out.points = f->vertices.direct;
        double sum = 0.0, area = 0.0;
        for (const KivVertex& v : out.points) {
            if (!(v.inside() > 0.0f)) continue;
            sum += static_cast<double>(v.received.r) * v.area;
            area += v.area;
        }
        out.mean = sum / area;
        float best = 1e30f;
        const KivParentSurface& F = f->surfaces.records[floor];
        for (int k = 0; k < F.vertTotalCount; ++k) {
            const KivVertex& v = out.points[static_cast<std::size_t>(F.vertArrayIndex + k)];
            const float d = std::hypot(v.shootPoint.x - 2.0f, v.shootPoint.y - 2.0f);
            if (d < best) {
                best = d;
                out.floorCentre = v.received.r;
            }
        }
    }
    KivRadiosity_SetThreadCount(1);
    return out;
}

}  // namespace

TEST(ExactFormFactor, ModeIsPerSceneAndOnlyZeroOrOne) {
    SceneFixture f;
    EXPECT_EQ(KivRadiosity_GetFormFactorMode(), 0);
    KivRadiosity_SetFormFactorMode(1);
    EXPECT_EQ(KivRadiosity_GetFormFactorMode(), 1);
    KivRadiosity_SetFormFactorMode(7);
    KivRadiosity_SetFormFactorMode(-1);
    EXPECT_EQ(KivRadiosity_GetFormFactorMode(), 1);
    SceneFixture other;
    EXPECT_EQ(KivRadiosity_GetFormFactorMode(), 0);
}

TEST(ExactFormFactor, UnitSquareViewFactorsWithinOnePercent) {
    struct Case {
        bool perpendicular;
        double expected;
    } const cases[] = {{false, 0.19982}, {true, 0.20004}};
    for (const Case& c : cases) {
        const float exact = shotViewFactor(1, c.perpendicular, 0.1f);
        EXPECT_NEAR(exact, c.expected, 0.01 * c.expected) << "perpendicular " << c.perpendicular;
        // The disk form factor saturates next to the shared edge and loses energy there.
        if (c.perpendicular) {
            EXPECT_LT(shotViewFactor(0, true, 0.1f), 0.97 * c.expected);
        }
    }
}

TEST(ExactFormFactor, PairValueMatchesTheSmallCellLimit) {
    // A small square cell facing a receiver on its axis: pi F = A / (d^2 + A / pi) for a disk,
    // nearly A / d^2 for a small square; and nothing behind the cell or below the horizon.
    kiv::PairShooter s{{0, 0, 0}, 0.0004f, {0, 0, 1}, {1, 1, 1}};
    const float h = 0.01f;
    const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    for (int c = 0; c < 4; ++c) {
        s.cell[c][0] = corners[c][0];
        s.cell[c][1] = corners[c][1];
        s.cell[c][2] = 0.0f;
    }
    s.cellCorners = 4;
    EXPECT_NEAR(kiv::pairExactFactor(s, 0, 0, 1, 0, 0, -1), 0.0004f, 1e-7f);
    EXPECT_EQ(kiv::pairExactFactor(s, 0, 0, -1, 0, 0, 1), 0.0f);
    EXPECT_EQ(kiv::pairExactFactor(s, 0, 0, 1, 0, 0, 1), 0.0f);
    // A receiver at the cell's edge, perpendicular to it, sees half the horizon-clipped cell.
    const float edge = kiv::pairExactFactor(s, h, 0, 0.005f, -1, 0, 0);
    EXPECT_GT(edge, 0.0f);
    EXPECT_TRUE(std::isfinite(edge));
}

TEST(ExactFormFactor, ClosedRoomKeepsItsEnergyAndEveryThreadCountAgrees) {
    // At a convergence of 0.99 the energy still unshot at the stop costs about 0.4 %; the
    // mean is measured nearer the end, where the disk stays 2 % low.
    EXPECT_NEAR(solveRoom(1, 2, 0.2f, 0.999f).mean, 25.0, 0.005 * 25.0);
    EXPECT_LT(solveRoom(0, 2, 0.2f, 0.999f).mean, 0.985 * 25.0);
    const RoomOutcome one = solveRoom(1, 1, 0.2f);
    EXPECT_NEAR(one.mean, 25.0, 0.01 * 25.0);
    EXPECT_NEAR(one.floorCentre, 28.37, 0.01 * 28.37);
    for (const int threads : {2, 3}) {
        const RoomOutcome many = solveRoom(1, threads, 0.2f);
        ASSERT_EQ(many.points.size(), one.points.size());
        int differing = 0;
        for (std::size_t k = 0; k < one.points.size(); ++k) {
            const KivVertex &a = one.points[k], &b = many.points[k];
            if (std::memcmp(&a.received, &b.received, sizeof a.received) != 0 ||
                std::memcmp(&a.unshot, &b.unshot, sizeof a.unshot) != 0 ||
                a.shotFlags != b.shotFlags)
                ++differing;
        }
        EXPECT_EQ(differing, 0) << threads << " threads";
    }
}
