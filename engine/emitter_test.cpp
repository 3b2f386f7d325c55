// Surfaces whose material emits: checked against closed-form answers. A 2 x 2 square of
// uniform exitance M at distance 1 above a point, centred over it and facing it, gives the
// point M x 0.554126 (the view factor from the point to the square); a closed box of equal
// reflectance rho lit only by an emitting wall of power P has the mean irradiance
// P / (A (1 - rho)) over its walls, A their total area. Spacing 0.125 m; tolerance 3 % for the
// square, and for the box with the exact form factor of the sample cells (8 % with the disk
// form factor, see there).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/api/radiosity_api.h"
#include "engine/attribute.h"
#include "engine/illuminance_map.h"
#include "engine/log_test_support.h"
#include "engine/solve_test_scene.h"

using kiv::SolutionDriver;
using kiv::testing::SceneFixture;

namespace {

constexpr float kSpacing = 0.125f;
constexpr double kViewFactor = 0.554126;  // point to a centred 2 x 2 square at distance 1

// A material of the given diffuse colour and emission; returns its index.
int material(SceneFixture& f, float diffuse, KivColor emission) {
    KivAttribute a;
    a.setDiffuse(KivColor(diffuse, diffuse, diffuse, 1.0f));
    a.setEmission(emission);
    f->attributes.append(a);
    return f->attributes.instanceCount() - 1;
}

void solve(SceneFixture& f, bool indirect) {
    f->solverParameters.directLightShoot = 1;
    f->solverParameters.indirectLightShoot = indirect ? 1 : 0;
    f->solverParameters.convergence = 0.999f;
    f->solverParameters.maxShootCount = 2000;
    SolutionDriver d(*f);
    ASSERT_TRUE(d.initialize());
    const std::string dir = kiv::testing::logDir("kiv_emitter_test_");
    d.setCurrentDir(dir.c_str());
    d.doSolution();
}

// The received red energy of the inside point of surface `s` nearest to (x, y, z).
float receivedNear(SceneFixture& f, int s, KivPoint at) {
    const KivParentSurface& p = f->surfaces.records[s];
    float best = 1e30f, value = -1.0f;
    for (int k = 0; k < p.getVertTotalCount(); ++k) {
        const KivVertex& v = f->vertices.direct[static_cast<std::size_t>(p.getVertArrayIndex() + k)];
        if (v.inside() != 1.0f) continue;
        const float d = kiv::length(kiv::vectorBetween(v.shootPoint, at));
        if (d < best) best = d, value = v.received.r;
    }
    return value;
}

}  // namespace

TEST(Emitter, SquareAboveAFloorLightsItsCentreByTheViewFactor) {
    struct Case {
        const char* name;
        float exitance;    // per channel
        bool facingFloor;  // else facing away
        double expected;   // irradiance at the floor centre
    };
    const double pi = 3.14159265358979;
    const Case cases[] = {
        {"exitance 2 facing the floor", 2.0f, true, 2.0 * kViewFactor},
        {"exitance 2 facing away", 2.0f, false, 0.0},
        {"incandescence 1 (exitance pi)", static_cast<float>(pi), true, pi * kViewFactor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneFixture f;
        const int floor =
            f.quad({-4, -4, 0}, {4, -4, 0}, {-4, 4, 0}, {0, 0, 1}, kSpacing, KivColor(0.5f, 0.5f, 0.5f));
        // The emitter receives nothing (flag 0x04), as the host's area lights do.
        const int lamp = f.quad({-1, -1, 1}, {1, -1, 1}, {-1, 1, 1},
                                {0, 0, c.facingFloor ? 0.0f : 2.0f}, kSpacing,
                                KivColor(0.0f, 0.0f, 0.0f), 0x04);
        f->surfaces.records[floor].setAttrIndex(material(f, 0.5f, KivColor(0, 0, 0)));
        f->surfaces.records[lamp].setAttrIndex(
            material(f, 0.0f, KivColor(c.exitance, c.exitance, c.exitance)));
        EXPECT_EQ(KivRadiosity_GetEmitterCount(), 1);
        solve(f, false);

        const float centre = receivedNear(f, floor, {0, 0, 0});
        if (c.expected == 0.0) {
            for (const KivVertex& v : f->vertices.direct) ASSERT_EQ(v.received.r, 0.0f);
        } else {
            EXPECT_NEAR(centre, c.expected, 0.03 * c.expected);
        }
        // The emission is what the lamp sends, not what it receives.
        EXPECT_EQ(receivedNear(f, lamp, {0, 0, 1}), 0.0f);
        EXPECT_EQ(std::string(f->solution.status).find("Divergence"), std::string::npos);
    }
}

TEST(Emitter, LampThatReceivesNothingTakesNoPlaceInTheAtlas) {
    // Only a surface that emits and receives nothing (a lamp's quad) is left out; a glowing
    // panel that also receives, and a surface that receives nothing but does not emit, keep
    // their blocks and texture coordinates.
    SceneFixture f;
    const int floor = f.quad({-4, -4, 0}, {4, -4, 0}, {-4, 4, 0}, {0, 0, 1}, kSpacing);
    const int lamp = f.quad({-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {0, 0, 0}, kSpacing,
                            KivColor(0.0f, 0.0f, 0.0f), 0x04);
    const int panel = f.quad({-4, 4, 0}, {4, 4, 0}, {-4, 4, 2}, {0, 0, 0}, kSpacing);
    const int screen = f.quad({-4, -4, 0}, {4, -4, 0}, {-4, -4, 2}, {0, 0, 0}, kSpacing,
                              KivColor(0.5f, 0.5f, 0.5f), 0x04);
    const int plain = material(f, 0.5f, KivColor(0, 0, 0));
    const int glowing = material(f, 0.0f, KivColor(2, 2, 2));
    f->surfaces.records[floor].setAttrIndex(plain);
    f->surfaces.records[lamp].setAttrIndex(glowing);
    f->surfaces.records[panel].setAttrIndex(glowing);
    f->surfaces.records[screen].setAttrIndex(plain);
    solve(f, false);

    kiv::sortAll(*f);
    std::vector<int> placed;
    for (const auto& entry : f->illuminance.placements) placed.push_back(entry.second.surface);
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(placed, (std::vector<int>{floor, panel, screen}));
    EXPECT_EQ(kiv::uvCount(*f, nullptr), 12);
    // The lamp still lit the floor.
    EXPECT_GT(receivedNear(f, floor, {0, 0, 0}), 0.5f);
}

TEST(Emitter, ClosedBoxLitByAWallReachesTheIntegratingSphereIrradiance) {
    // A 2 x 2 x 1.5 box of reflectance 0.5, its ceiling emitting 1 per unit area; no lights.
    // Every joule starts in a wall that meets four others at right angles, and every shot
    // after it too. The disk form factor of the surface shots saturates next to a receiver
    // and loses part of what a wall's edge rows send into the adjacent walls' edge rows:
    // the ceiling's own shot delivers 96.4 % of its power at 0.125 m, and with every bounce
    // losing alike the mean comes out 6.9 % low (3.7 % at 0.0625 m). The exact form factor
    // of the sample cells delivers all of it; the mean is within 0.05 %.
    struct Case {
        int formFactor;
        double tolerance;
    } const cases[] = {{1, 0.03}, {0, 0.08}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formFactor);
        SceneFixture f;
        KivRadiosity_SetFormFactorMode(c.formFactor);
        const float X = 2.0f, Y = 2.0f, Z = 1.5f;
        const KivPoint mid = KivPoint::make(X * 0.5f, Y * 0.5f, Z * 0.5f);
        const KivColor grey(0.5f, 0.5f, 0.5f);
        const int walls[] = {
            f.quad({0, 0, 0}, {X, 0, 0}, {0, Y, 0}, mid, kSpacing, grey),  // floor
            f.quad({0, 0, Z}, {X, 0, Z}, {0, Y, Z}, mid, kSpacing, grey),  // ceiling
            f.quad({0, 0, 0}, {X, 0, 0}, {0, 0, Z}, mid, kSpacing, grey),
            f.quad({0, Y, 0}, {X, Y, 0}, {0, Y, Z}, mid, kSpacing, grey),
            f.quad({0, 0, 0}, {0, Y, 0}, {0, 0, Z}, mid, kSpacing, grey),
            f.quad({X, 0, 0}, {X, Y, 0}, {X, 0, Z}, mid, kSpacing, grey),
        };
        const int plain = material(f, 0.5f, KivColor(0, 0, 0));
        const int glowing = material(f, 0.5f, KivColor(1, 1, 1));
        for (const int w : walls)
            f->surfaces.records[w].setAttrIndex(w == walls[1] ? glowing : plain);
        solve(f, true);

        // The mean weighs each point by its share of the wall's area.
        double received = 0.0, area = 0.0;
        for (const int w : walls) {
            const KivParentSurface& p = f->surfaces.records[w];
            for (int k = 0; k < p.getVertTotalCount(); ++k) {
                const KivVertex& v =
                    f->vertices.direct[static_cast<std::size_t>(p.getVertArrayIndex() + k)];
                if (v.inside() == 1.0f) received += static_cast<double>(v.area) * v.received.r;
            }
            area += p.getArea();
        }
        const double power = 1.0 * X * Y;
        const double expected = power / (area * (1.0 - 0.5));
        EXPECT_NEAR(received / area, expected, c.tolerance * expected);
        if (c.formFactor == 0) {
            EXPECT_LT(received / area, 0.95 * expected);
        }
        EXPECT_GE(f->solution.progress, 0.999f);
    }
}
