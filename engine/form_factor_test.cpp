// The exact form factor of the sample cells: view factors between unit squares, the energy
// balance of a closed grey room, the same energies at every thread count and on every kernel
// variant, and the lanes and their arc tangent against double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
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

namespace {

struct KernelChoice {
    kiv::PairIsa before = kiv::selectedPairIsa();
    explicit KernelChoice(kiv::PairIsa isa) { kiv::selectPairKernel(isa); }
    ~KernelChoice() { kiv::selectPairKernel(before); }
};

std::vector<kiv::PairIsa> availableIsas() {
    std::vector<kiv::PairIsa> isas{kiv::PairIsa::kSse2};
    if (kiv::pairIsaAvailable(kiv::PairIsa::kAvx2)) isas.push_back(kiv::PairIsa::kAvx2);
    return isas;
}

}  // namespace

TEST(ExactFormFactor, ClosedRoomKeepsItsEnergyAndEveryThreadCountAndVariantAgrees) {
    // At a convergence of 0.99 the energy still unshot at the stop costs about 0.4 %; the
    // mean is measured nearer the end, where the disk stays 2 % low.
    EXPECT_NEAR(solveRoom(1, 2, 0.2f, 0.999f).mean, 25.0, 0.005 * 25.0);
    EXPECT_LT(solveRoom(0, 2, 0.2f, 0.999f).mean, 0.985 * 25.0);
    const RoomOutcome one = solveRoom(1, 1, 0.2f);
    EXPECT_NEAR(one.mean, 25.0, 0.01 * 25.0);
    EXPECT_NEAR(one.floorCentre, 28.37, 0.01 * 28.37);
    // The exact factor rounds alike on every instruction set, so the other variant gives the
    // same room here too.
    const kiv::PairIsa other =
        kiv::selectedPairIsa() == kiv::PairIsa::kAvx2 ? kiv::PairIsa::kSse2 : kiv::PairIsa::kAvx2;
    for (const int threads : {2, 3, -1}) {
        if (threads < 0 && !kiv::pairIsaAvailable(other)) continue;
        const KernelChoice choice(threads < 0 ? other : kiv::selectedPairIsa());
        const RoomOutcome many = solveRoom(1, threads < 0 ? 1 : threads, 0.2f);
        ASSERT_EQ(many.points.size(), one.points.size());
        int differing = 0;
        for (std::size_t k = 0; k < one.points.size(); ++k) {
            const KivVertex &a = one.points[k], &b = many.points[k];
            if (std::memcmp(&a.received, &b.received, sizeof a.received) != 0 ||
                std::memcmp(&a.unshot, &b.unshot, sizeof a.unshot) != 0 ||
                a.shotFlags != b.shotFlags)
                ++differing;
        }
        EXPECT_EQ(differing, 0) << (threads < 0 ? "the other kernel variant" : "threads ")
                                << threads;
    }
}

TEST(ExactFormFactor, ArcTangentWithinFourUnitsInTheLastPlaceOverTheWholeDomain) {
    // Directions all round the upper half plane, at lengths from tiny to huge, with the
    // exact axes and the switch-over between the two forms (|x| = 2 y) among them.
    // (The kernel takes the square of y, so y stays where that is a normal number.)
    std::vector<float> y, x;
    const int steps = 200000;
    for (const double r : {1e-9, 3e-3, 1.0, 7e4, 1e9})
        for (int i = 0; i < steps; ++i) {
            const double t = 3.141592653589793 * i / steps;
            y.push_back(static_cast<float>(r * std::sin(t)));
            x.push_back(static_cast<float>(r * std::cos(t)));
        }
    for (const float r : {1.0f, 1e-9f, 1e9f}) {
        for (const float sx : {1.0f, -1.0f}) {
            y.push_back(0.5f * r);
            x.push_back(sx * r);
            y.push_back(r);
            x.push_back(sx * r);
            y.push_back(std::nextafter(0.5f * r, 1.0f));
            x.push_back(sx * r);
        }
        y.push_back(0.0f);
        x.push_back(r);
        y.push_back(r);
        x.push_back(0.0f);
    }
    for (const kiv::PairIsa isa : availableIsas()) {
        const KernelChoice choice(isa);
        std::vector<float> out(y.size());
        kiv::pairKernel().arcTangents(y.data(), x.data(), out.data(), static_cast<int>(y.size()));
        double worst = 0.0;
        for (std::size_t i = 0; i < y.size(); ++i) {
            const double ref = std::atan2(static_cast<double>(y[i]), static_cast<double>(x[i]));
            const double err = ref == 0.0 ? std::fabs(out[i]) : std::fabs(out[i] - ref) / ref;
            worst = std::max(worst, err);
        }
        EXPECT_LT(worst, 4.0 * 1.2e-7) << kiv::pairKernel().name;
    }
}

TEST(ExactFormFactor, AllLanesMatchTheScalarSumAndEveryVariantGivesTheSameBits) {
    // Rectangular cells of several sizes and orientations against receivers all round them,
    // near and far, facing every way (many cells cut by the receiver's horizon).
    std::uint32_t seed = 12345u;
    auto uniform = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    constexpr int n = 203;
    std::vector<float> q[3], nrm[3], inside(n + kiv::kPairPad, 1.0f);
    for (int a = 0; a < 3; ++a) {
        q[a].assign(n + kiv::kPairPad, 0.0f);
        nrm[a].assign(n + kiv::kPairPad, 0.0f);
    }
    const kiv::PairPoints pts{q[0].data(),   q[1].data(),   q[2].data(),  nrm[0].data(),
                              nrm[1].data(), nrm[2].data(), inside.data()};
    int compared = 0;
    for (int shooter = 0; shooter < 40; ++shooter) {
        // A cell of sides 2 hu and 2 hv around P in the plane spanned by the unit vectors u and
        // v (u, v orthogonal), facing u x v.
        const float th = uniform(0.0f, 6.2831853f), ph = uniform(0.2f, 3.0f);
        const float ns[3] = {std::sin(ph) * std::cos(th), std::sin(ph) * std::sin(th),
                             std::cos(ph)};
        float u[3] = {-ns[1], ns[0], 0.0f};
        const float lu = std::hypot(u[0], u[1]);
        for (float& c : u) c /= lu;
        const float v[3] = {ns[1] * u[2] - ns[2] * u[1], ns[2] * u[0] - ns[0] * u[2],
                            ns[0] * u[1] - ns[1] * u[0]};
        const float hu = uniform(0.005f, 0.2f), hv = uniform(0.005f, 0.2f);
        kiv::PairShooter s{{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)},
                           4 * hu * hv,
                           {ns[0], ns[1], ns[2]},
                           {1, 1, 1}};
        const float cu[4] = {-hu, hu, hu, -hu}, cv[4] = {-hv, -hv, hv, hv};
        for (int c = 0; c < 4; ++c)
            for (int a = 0; a < 3; ++a) s.cell[c][a] = s.P[a] + cu[c] * u[a] + cv[c] * v[a];
        s.cellCorners = 4;
        s.cellScale = 1.0f;
        for (int k = 0; k < n; ++k) {
            const float reach = k % 3 == 0 ? 3.0f * hu : 4.0f;
            float dir[3], len2 = 0.0f;
            for (int a = 0; a < 3; ++a) {
                dir[a] = uniform(-1, 1);
                len2 += dir[a] * dir[a];
            }
            for (int a = 0; a < 3; ++a) q[a][k] = s.P[a] + reach * dir[a];
            // Mostly facing the cell, some tilted well past it.
            float m[3], m2 = 0.0f;
            for (int a = 0; a < 3; ++a) {
                m[a] = -dir[a] / std::sqrt(len2) + uniform(-1.2f, 1.2f);
                m2 += m[a] * m[a];
            }
            for (int a = 0; a < 3; ++a) nrm[a][k] = m[a] / std::sqrt(m2);
        }
        std::vector<std::vector<float>> F;
        std::vector<std::vector<float>> f0;
        for (const kiv::PairIsa isa : availableIsas()) {
            const KernelChoice choice(isa);
            auto v = std::make_unique<kiv::PairValues>();
            kiv::pairKernel().values(pts, s, 0, n, *v);
            F.emplace_back(v->F, v->F + n);
            f0.emplace_back(v->f0, v->f0 + n);
        }
        for (int k = 0; k < n; ++k) {
            const float ref = kiv::pairExactFactor(s, q[0][k], q[1][k], q[2][k], nrm[0][k],
                                                   nrm[1][k], nrm[2][k]);
            const float got = F[0][static_cast<std::size_t>(k)];
            if (!(f0[0][static_cast<std::size_t>(k)] > 0.0f)) {
                EXPECT_EQ(got, 0.0f);
                continue;
            }
            ++compared;
            // Each edge term is about the cell's size over the distance, rounded to a few
            // units in the last place; for a far cell they nearly cancel, most of all when seen
            // at a grazing angle (a tiny factor), so the bound is on that scale.
            const float dist = std::sqrt((q[0][k] - s.P[0]) * (q[0][k] - s.P[0]) +
                                         (q[1][k] - s.P[1]) * (q[1][k] - s.P[1]) +
                                         (q[2][k] - s.P[2]) * (q[2][k] - s.P[2]));
            EXPECT_NEAR(got, ref, 4e-6f * (hu + hv) / dist + 1e-5f * ref)
                << "shooter " << shooter << " point " << k;
            for (std::size_t i = 1; i < F.size(); ++i)
                if (f0[i][static_cast<std::size_t>(k)] > 0.0f) {
                    EXPECT_EQ(std::memcmp(&F[i][static_cast<std::size_t>(k)], &got, sizeof got),
                              0)
                        << "shooter " << shooter << " point " << k;
                }
        }
    }
    EXPECT_GT(compared, 1000);
}
