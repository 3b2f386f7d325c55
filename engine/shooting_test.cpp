/*
 * Checks the shooting operations against small scenes built by SceneFixture: the arc-cosine
 * tables, the disk form factor, surface and light shots, the update pass (whole, split, and after
 * a sky light), the choice of the next shooter and the state dump. Most tests follow one order:
 * build surfaces, call prepare (sample points, voxel grid, Shooter::initialize), set the shoot
 * type and shooter index in the shooting state, call setShooterParam, then shoot.
 * referenceSurfaceShot restates a surface shot point by point on the vertex records, and the
 * packed shot must match it bit for bit. The PairKernel tests drive the four- and eight-lane
 * kernels directly on padded arrays, with KernelChoice pinning the variant.
 */
#include "engine/shooting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/pair_kernel.h"
#include "engine/solve_test_scene.h"
#include "engine/voxel_grid.h"
#include "tests/scratch_dir.h"

using kiv::Shooter;
using kiv::testing::FixedLight;
using kiv::testing::SceneFixture;

namespace {

// Gives every sample point of the surface the colour as unshot energy, outside points included, so
// the shooter's own skipping rules decide which points shoot.
void setUnshot(KivScene& s, int surface, KivColor c) {
    const KivParentSurface& f = s.surfaces.records[surface];
    for (int k = 0; k < f.vertTotalCount; ++k) s.vertices.direct[f.vertArrayIndex + k].unshot = c;
}

// Sum of received red over a surface's inside points.
float receivedRed(KivScene& s, int surface) {
    // Only points whose inside value is exactly 1 are summed, so points with any other inside
    // value never count here.
    const KivParentSurface& f = s.surfaces.records[surface];
    float sum = 0.0f;
    for (int k = 0; k < f.vertTotalCount; ++k) {
        const KivVertex& v = s.vertices.direct[f.vertArrayIndex + k];
        if (v.inside() == 1.0f) sum += v.received.r;
    }
    return sum;
}

// The order matters: sample points first, then the voxel grid built over the scene, then
// Shooter::initialize. A negative answer from createDirect fails the test at once.
void prepare(KivScene& s) {
    ASSERT_GE(s.vertices.createDirect(s.surfaces, s.lightmaps), 0);
    kiv::buildVoxelGrid(s);
    Shooter(s).initialize();
}

// A right triangle of side 100 on a 10-unit grid, many of whose grid points lie outside it,
// with its sample points and grid ready; answers its surface index.
int preparedTriangle(KivScene& s) {
    // The hypotenuse runs from (100, 0, 0) to (0, 0, 100), so grid points beyond it lie outside
    // the polygon.
    const KivPoint tri[3] = {{0, 0, 0}, {100, 0, 0}, {0, 0, 100}};
    const kiv::SurfaceSpacing spacing{10.0f, 1, 40.0f, 1};
    const int index = s.surfaces.instanciateDirect(3, tri, nullptr, nullptr, spacing, 0,
                                                   KivColor(0.5f, 0.5f, 0.5f));
    s.surfaces.records.endInstance();
    prepare(s);
    return index;
}

}  // namespace

// Out-of-range and NaN arguments answer 0, while -1 answers pi. Values near both ends of table 1
// and inside table 2 (0.9995, 0.99999) must be within 2e-4 of std::acos.
TEST(AcosTable, EdgesAndInterpolation) {
    SceneFixture f;
    kiv::ShootingState& st = f->shooting;
    EXPECT_EQ(st.interpolateAcos(1.5), 0.0f);
    EXPECT_EQ(st.interpolateAcos(-1.5), 0.0f);
    EXPECT_EQ(st.interpolateAcos(-1.0), 3.1415927f);
    EXPECT_EQ(st.interpolateAcos(1.0), 0.0f);
    EXPECT_EQ(st.interpolateAcos(std::nan("")), 0.0f);
    EXPECT_EQ(st.interpolateAcos(0.0), static_cast<float>(std::acos(0.0)));
    for (double x : {-0.9999, -0.9995, -0.7, -0.25, 0.3, 0.77, 0.9995, 0.99999}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(st.interpolateAcos(x), std::acos(x), 2e-4);
    }
    // Released tables are rebuilt rather than read.
    st.end();
    // After end() the tables are gone. The much tighter 1e-6 bound here shows that interpolateAcos
    // rebuilds them on use.
    EXPECT_NEAR(st.interpolateAcos(0.5), std::acos(0.5), 1e-6);
}

TEST(DiskFormFactor, ReceiverFacingAwayGetsNothing) {
    // cr = -1 puts the disk wholly below the horizon. For f0 = 1e-6, a is about 3.2e-7, and cr =
    // -0.01 gives cr^2 (1 + a) = 1e-4 >= a, so it is also wholly below and answers exactly 0.
    EXPECT_EQ(kiv::diskFormFactor(0.01f, -1.0f), 0.0f);
    EXPECT_EQ(kiv::diskFormFactor(1e-6f, -0.01f), 0.0f);
    // Facing: about the point form factor times pi.
    EXPECT_NEAR(kiv::diskFormFactor(1e-4f, 1.0f), 1e-4f, 1e-7f);
}

// The shooter and `away` are built with `up`, while `facing` uses `down`. Only `facing` may
// receive anything.
TEST(SurfaceShot, FacingAwayReceiverStaysDarkFacingOneIsLit) {
    SceneFixture f;
    const KivPoint up = KivPoint::make(50, 500, 50), down = KivPoint::make(50, -500, 50);
    const int shooter = f.quad({0, 0, 0}, {100, 0, 0}, {0, 0, 100}, up, 25.0f);
    const int facing = f.quad({0, 100, 0}, {100, 100, 0}, {0, 100, 100}, down, 25.0f);
    const int away = f.quad({200, 100, 0}, {300, 100, 0}, {200, 100, 100}, up, 25.0f);
    prepare(*f);
    setUnshot(*f, shooter, KivColor(1.0f, 1.0f, 1.0f));
    f->shooting.shootType = kiv::kShootSurface;
    f->shooting.shooterIndex = shooter;
    Shooter sh(*f);
    // setShooterParam must follow the shoot type and index, because it loads the shooter
    // parameters from them.
    sh.setShooterParam();
    sh.surfaceShot();

    EXPECT_GT(receivedRed(*f, facing), 0.0f);
    EXPECT_EQ(receivedRed(*f, away), 0.0f);
    const KivParentSurface& a = f->surfaces.records[away];
    for (int k = 0; k < a.vertTotalCount; ++k) {
        const KivVertex& v = f->vertices.direct[a.vertArrayIndex + k];
        // Every point of a considered receiver is marked 1 even when no energy reaches it. Its
        // current energy is cleared and it gains no unshot energy.
        EXPECT_EQ(v.shotFlags, 1);
        EXPECT_EQ(v.current.r, 0.0f);
        EXPECT_EQ(v.unshot.r, 0.0f);
    }
    // The shooter gave away its energy, and the receivers keep their inside flags.
    const KivParentSurface& s = f->surfaces.records[shooter];
    for (int k = 0; k < s.vertTotalCount; ++k)
        EXPECT_EQ(f->vertices.direct[s.vertArrayIndex + k].unshot.r, 0.0f);
    const KivParentSurface& r = f->surfaces.records[facing];
    int inside = 0;
    for (int k = 0; k < r.vertTotalCount; ++k) {
        const KivVertex& v = f->vertices.direct[r.vertArrayIndex + k];
        if (v.inside() == 1.0f) ++inside;
        EXPECT_TRUE(std::isfinite(v.received.r));
    }
    // The shot leaves the inside values alone: the count of points with inside value 1 still
    // equals the surface's vertInnerCount.
    EXPECT_EQ(inside, r.vertInnerCount);
    // The shot must have examined at least one shooter-receiver pair.
    EXPECT_GT(f->shooting.pairCount, 0u);
}

TEST(SurfaceShot, BlockerBetweenShooterAndReceiverCastsShadow) {
    SceneFixture f;
    const KivPoint up = KivPoint::make(50, 500, 50), down = KivPoint::make(50, -500, 50);
    const int shooter = f.quad({0, 0, 0}, {100, 0, 0}, {0, 0, 100}, up, 25.0f);
    const int receiver = f.quad({0, 100, 0}, {100, 100, 0}, {0, 100, 100}, down, 25.0f);
    // Without the blocker, then with a plate covering the gap.
    prepare(*f);
    setUnshot(*f, shooter, KivColor(1.0f, 1.0f, 1.0f));
    f->shooting.shooterIndex = shooter;
    Shooter sh(*f);
    sh.setShooterParam();
    sh.surfaceShot();
    // The same two quads in a fresh scene, with a large plate at y = 50 spanning x and z from -500
    // to 600, between the shooter at y = 0 and the receiver at y = 100.
    const float open = receivedRed(*f, receiver);

    SceneFixture g;
    const int shooter2 = g.quad({0, 0, 0}, {100, 0, 0}, {0, 0, 100}, up, 25.0f);
    const int receiver2 = g.quad({0, 100, 0}, {100, 100, 0}, {0, 100, 100}, down, 25.0f);
    g.quad({-500, 50, -500}, {600, 50, -500}, {-500, 50, 600}, down, 400.0f);
    prepare(*g);
    setUnshot(*g, shooter2, KivColor(1.0f, 1.0f, 1.0f));
    g->shooting.shooterIndex = shooter2;
    Shooter sh2(*g);
    sh2.setShooterParam();
    sh2.surfaceShot();
    EXPECT_GT(open, 0.0f);
    // With the plate, every pair is blocked, so the receiver's inside points get exactly nothing.
    EXPECT_EQ(receivedRed(*g, receiver2), 0.0f);
}

TEST(SurfaceShot, SurveySurfaceDoesNotShootAtSurvey) {
    SceneFixture f;
    const KivPoint up = KivPoint::make(50, 500, 50), down = KivPoint::make(50, -500, 50);
    const KivColor grey(0.5f, 0.5f, 0.5f);
    // The shooter and `survey` both carry flag 0x40, while `plain` does not. As
    // referenceSurfaceShot shows, a receiver sharing 0x40 with the shooter is skipped.
    const int shooter = f.quad({0, 0, 0}, {100, 0, 0}, {0, 0, 100}, up, 25.0f, grey, 0x40);
    const int survey = f.quad({0, 100, 0}, {100, 100, 0}, {0, 100, 100}, down, 25.0f, grey, 0x40);
    const int plain = f.quad({0, 100, 100}, {100, 100, 100}, {0, 100, 200}, down, 25.0f, grey);
    prepare(*f);
    setUnshot(*f, shooter, KivColor(1.0f, 1.0f, 1.0f));
    f->shooting.shooterIndex = shooter;
    Shooter sh(*f);
    sh.setShooterParam();
    sh.surfaceShot();
    EXPECT_EQ(receivedRed(*f, survey), 0.0f);
    EXPECT_GT(receivedRed(*f, plain), 0.0f);
}

TEST(UpdatePass, ColourBleedingZeroGreysTheReflectedPartOnly) {
    // With bleeding 0 every component becomes the largest one: (0.2, 0.5, 0.8) becomes (0.8, 0.8,
    // 0.8).
    EXPECT_EQ(kiv::bleedReflectance(KivColor(0.2f, 0.5f, 0.8f), 0.0f).r, 0.8f);
    SceneFixture f;
    const int s = f.quad({0, 0, 0}, {100, 0, 0}, {0, 0, 100}, {50, 100, 50}, 50.0f,
                         KivColor(0.2f, 0.5f, 0.8f));
    prepare(*f);
    f->solverParameters.colorBleeding = 0.0f;
    f->shooting.shootType = kiv::kShootLight;
    f->shooting.shooterType = kKivDirectionalLight;
    const KivParentSurface& g = f->surfaces.records[s];
    for (int k = 0; k < g.vertTotalCount; ++k)
        f->vertices.direct[g.vertArrayIndex + k].current = KivColor(1.0f, 2.0f, 3.0f);
    // A light shoot type and a non-sky shooter type select the ordinary direct pass.
    Shooter(*f).updateReceiveUnshot();
    const KivVertex& v = f->vertices.direct[g.vertArrayIndex];
    ASSERT_EQ(v.inside(), 1.0f);
    // An inside point's received energy gains its whole current energy: (1, 2, 3) here.
    EXPECT_EQ(v.received.r, 1.0f);
    EXPECT_EQ(v.received.g, 2.0f);
    EXPECT_EQ(v.received.b, 3.0f);
    // Unshot energy is current times the bled reflectance over pi: 1 * 0.8 * 0.31830987 for red,
    // the bled 0.8 used in every channel.
    EXPECT_EQ(v.unshot.r, 1.0f * 0.8f * 0.31830987f);
    EXPECT_EQ(v.unshot.g, 2.0f * 0.8f * 0.31830987f);
    EXPECT_EQ(v.unshot.b, 3.0f * 0.8f * 0.31830987f);
    // The current energy is consumed by the pass, while the inside flag stays at 1.
    EXPECT_EQ(v.current.r, 0.0f);
    EXPECT_EQ(v.inside(), 1.0f);
}

TEST(UpdatePass, OutsidePointsNextToLitPointsReceiveButNeverGainUnshot) {
    SceneFixture f;
    const int s = preparedTriangle(*f);
    const KivParentSurface& g = f->surfaces.records[s];
    const int w = g.width, h = g.height;
    // Light only the left column (i = 0); every point caught one unit.
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            KivVertex& v = f->vertices.direct[g.vertArrayIndex + i + j * w];
            v.current = KivColor(1.0f, 1.0f, 1.0f);
            // Points of column 0 get flag 2 and every other point flag 1, matching the flags a
            // shot gives lit and merely reached points.
            v.shotFlags = i == 0 ? 2 : 1;
        }
    f->shooting.shootType = kiv::kShootLight;
    f->shooting.shooterType = kKivDirectionalLight;
    Shooter(*f).updateReceiveUnshot();
    int outsideReceiving = 0, outsideDark = 0;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const KivVertex& v = f->vertices.direct[g.vertArrayIndex + i + j * w];
            if (v.inside() == 1.0f) {
                EXPECT_EQ(v.received.r, 1.0f);
                EXPECT_GT(v.unshot.r, 0.0f);
                continue;
            }
            // An outside point never gains unshot energy, whether or not a lit neighbour makes it
            // receive.
            EXPECT_EQ(v.unshot.r, 0.0f);
            EXPECT_EQ(v.inside(), 0.0f);
            if (v.received.r > 0.0f)
                ++outsideReceiving;
            else
                ++outsideDark;
        }
    // The outside point beside the lit column receives; those far from it stay dark.
    EXPECT_GT(outsideReceiving, 0);
    // Both outcomes must occur: outside points next to the lit column receive, and outside points
    // with no lit neighbour stay dark.
    EXPECT_GT(outsideDark, 0);
}

TEST(UpdatePass, SplitIntoShotPointsAndRestLeavesWhatTheWholePassLeaves) {
    // A triangle (with grid points outside it) and a quad, the same in two scenes.
    auto build = [](SceneFixture& f) {
        const KivPoint tri[3] = {{0, 0, 0}, {100, 0, 0}, {0, 0, 100}};
        const kiv::SurfaceSpacing spacing{10.0f, 1, 40.0f, 1};
        const int index = f->surfaces.instanciateDirect(3, tri, nullptr, nullptr, spacing, 0,
                                                        KivColor(0.5f, 0.5f, 0.5f));
        f->surfaces.records.endInstance();
        f.quad({0, 50, 0}, {100, 50, 0}, {0, 50, 100}, {50, 0, 50}, 20.0f,
               KivColor(0.2f, 0.5f, 0.8f));
        prepare(*f);
        f->solverParameters.colorBleeding = 0.3f;
        f->shooting.shootType = kiv::kShootSurvey;
        f->shooting.shooterType = kKivSurfaceShooter;
        return index;
    };
    SceneFixture f, g;
    const int tri = build(f);
    build(g);
    auto& points = f->vertices.direct;
    for (std::size_t k = 0; k < points.size(); ++k) {
        // Current energy cycles with k: for k = 9, e = 0.1 * 2 + 0.3 = 0.5, so current is (0.5,
        // 1.0, 0.25).
        const float e = 0.1f * static_cast<float>(k % 7) + 0.3f;
        points[k].current = KivColor(e, 2.0f * e, 0.5f * e);
        points[k].received = KivColor(0.01f * static_cast<float>(k), 0.2f, 0.3f,
                                      points[k].inside());
        // Every third point is lit; the others were reached but stayed dark.
        points[k].shotFlags = k % 3 == 0 ? kShotLit : kShotReachedDark;
    }
    // Scene g gets the same vertex records and runs the whole pass as the reference for the split
    // pass in f.
    g->vertices.direct = points;
    Shooter(*g).updateReceiveUnshot();
    // Shot: every point but those of the triangle's first row, which the pass still updates.
    const KivParentSurface& t = f->surfaces.records[tri];
    std::vector<std::int32_t> shot;
    for (int k = 0; k < static_cast<int>(points.size()); ++k)
        if (k < t.vertArrayIndex || k >= t.vertArrayIndex + t.width) shot.push_back(k);

    Shooter shooter(*f);
    kiv::SplitUpdate split;
    ASSERT_TRUE(shooter.splitUpdatePass(shot, split));
    int fused = 0;
    for (const std::int32_t k : shot)
        if (split.fused[static_cast<std::size_t>(k)] != 0) {
            // Only points marked fused are updated as they are shot. Every other point waits for
            // updateRest.
            shooter.updateShotPoint(split, k);
            ++fused;
        }
    shooter.updateRest(split);
    EXPECT_GT(fused, 0);
    // Besides the unshot first row, rest also holds the points outside their polygon, so it is
    // longer than one row.
    EXPECT_GT(split.rest.size(), static_cast<std::size_t>(t.width));  // outside points too
    auto same = [](const KivColor& a, const KivColor& b) {
        // Colours are compared bytewise, so the split must reproduce the whole pass exactly, sign
        // of zero included.
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    for (std::size_t k = 0; k < points.size(); ++k) {
        SCOPED_TRACE(k);
        const KivVertex &a = points[k], &b = g->vertices.direct[k];
        EXPECT_TRUE(same(a.received, b.received) && same(a.unshot, b.unshot) &&
                    same(a.current, b.current));
    }
    const kiv::ShootingState &x = f->shooting, &y = g->shooting;
    // The split must also leave the same grid, normal and diffuse colour in the shooting state as
    // the whole pass.
    EXPECT_EQ(x.receiverFirst, y.receiverFirst);
    EXPECT_EQ(x.receiverWidth, y.receiverWidth);
    EXPECT_EQ(x.receiverHeight, y.receiverHeight);
    EXPECT_EQ(x.receiverNormal.z, y.receiverNormal.z);
    EXPECT_EQ(x.receiverDiffuse.b, y.receiverDiffuse.b);

    // No split where a point is shot twice, or after a sky light.
    shot.push_back(shot.front());
    // A point listed twice makes splitUpdatePass answer false.
    EXPECT_FALSE(shooter.splitUpdatePass(shot, split));
    shot.pop_back();
    // A sky-light shooter also refuses the split, since its pass fills a row's outside points from
    // its inside points.
    f->shooting.shooterType = kKivSkyLight;
    EXPECT_FALSE(shooter.splitUpdatePass(shot, split));
}

TEST(LightShot, EnvironmentShotWeakerInAnyComponentIsIgnored) {
    SceneFixture f;
    f.quad({0, 0, 0}, {100, 0, 0}, {0, 0, 100}, {50, 100, 50}, 50.0f);
    prepare(*f);
    const int hdri = f->lights.instanciate(
        new FixedLight(kKivHDRILight, KivColor(1.0f, 1.0f, 1.0f), KivColor(1.0f, 2.0f, 3.0f)));
    // One entry per sample point, -1 while no HDRI light has claimed it.
    f->workLists.pointLight.assign(f->vertices.direct.size(), -1);
    f->shooting.shootType = kiv::kShootLight;
    f->shooting.shooterIndex = hdri;
    Shooter sh(*f);
    sh.setShooterParam();
    ASSERT_EQ(f->shooting.shooterType, kKivHDRILight);

    f->vertices.direct[0].current = KivColor(0.5f, 2.5f, 0.5f);
    sh.radiosityToVertex(0);
    // The shot (1, 2, 3) is weaker than (0.5, 2.5, 0.5) in green. Because it is weaker in a
    // component, the point keeps its current energy and no light is recorded for it.
    EXPECT_EQ(f->vertices.direct[0].current.g, 2.5f);
    EXPECT_EQ(f->workLists.pointLight[0], -1);

    f->vertices.direct[1].current = KivColor(0.5f, 0.5f, 0.5f);
    sh.radiosityToVertex(1);
    // (1, 2, 3) beats (0.5, 0.5, 0.5) in every component. Blue becomes 3, not 3.5, so the shot
    // replaces the current energy rather than adding to it, and the point records this light.
    EXPECT_EQ(f->vertices.direct[1].current.b, 3.0f);
    EXPECT_EQ(f->workLists.pointLight[1], hdri);

    // Out-of-range points are answered with nothing.
    EXPECT_EQ(sh.radiosityToVertex(-1).r, 0.0f);
    EXPECT_EQ(sh.radiosityToVertex(1 << 30).r, 0.0f);
}

TEST(LightShot, LightThatFailsStopsTheSurface) {
    class Failing : public FixedLight {
      public:
        Failing() : FixedLight(kKivPointLight, KivColor(1, 1, 1), KivColor(1, 1, 1)) {}
        KivColor shoot(int) override {
            // The first call succeeds; every later call throws.
            if (++calls >= 2) throw std::runtime_error("bad point");
            return KivColor(1, 1, 1);
        }
    };
    SceneFixture f;
    const int a = f.quad({0, 0, 0}, {100, 0, 0}, {0, 0, 100}, {50, 100, 50}, 50.0f);
    f.quad({0, 10, 0}, {100, 10, 0}, {0, 10, 100}, {50, 100, 50}, 50.0f);
    prepare(*f);
    auto* light = new Failing;
    f->lights.instanciate(light);
    f->shooting.shootType = kiv::kShootLight;
    f->shooting.shooterIndex = 0;
    Shooter sh(*f);
    sh.setShooterParam();
    // The surface's first point takes the good call and its second throws, so the surface answers
    // 0.
    EXPECT_EQ(sh.radiosityToSurface(a), 0);
    // Call three throws on the first surface's first point. The count of 3 below shows that the
    // pass then stops and the second surface never calls shoot.
    sh.radiosity();
    // The first surface fails again on its first point; the second is never reached.
    EXPECT_EQ(light->calls, 3);
}

TEST(ShooterChoice, PriorityByTypeThenStrongestWithTiesToLowerIndex) {
    SceneFixture f;
    auto add = [&](char type, float power) {
        return f->lights.instanciate(
            new FixedLight(type, KivColor(power, 0.0f, 0.0f), KivColor(0, 0, 0)));
    };
    const int p0 = add(kKivPointLight, 5.0f);
    const int p1 = add(kKivPointLight, 5.0f);
    const int spot = add(kKivSpotLight, 9.0f);
    const int dir = add(kKivDirectionalLight, 0.1f);
    const int sky = add(kKivSkyLight, 0.1f);
    const int hdri = add(kKivHDRILight, 0.1f);
    // A light with zero power is never chosen; the final -1 below checks this.
    add(kKivPointLight, 0.0f);  // nothing to shoot: never chosen
    f->shooting.shootType = kiv::kShootLight;
    Shooter sh(*f);
    // Type order first (HDRI, sky, directional, spot, point), whatever the power: the spot of 9
    // still follows the directional of 0.1. Among the two points of equal power 5, the lower index
    // comes first.
    const int expected[] = {hdri, sky, dir, spot, p0, p1};
    for (const int e : expected) {
        ASSERT_EQ(sh.chooseNext(0), e);
        EXPECT_EQ(f->shooting.shooterIndex, e);
        // Marking each chosen light as shot lets the next call move on to the next light.
        f->lights.at(e)->alreadyShoot = 1;
    }
    EXPECT_EQ(sh.chooseNext(0), -1);
    // When nothing is left, chooseNext answers -1 and resets the shooter type to 0.
    EXPECT_EQ(f->shooting.shooterType, 0);
    // A requested type finds only that type, and leaves the shooter type alone when none.
    f->lights.at(p1)->alreadyShoot = 0;
    // A value no light here has, so the check below shows that a failed chooseNextLight leaves the
    // shooter type alone.
    f->shooting.shooterType = 9;
    EXPECT_EQ(sh.chooseNextLight(kKivHDRILight), -1);
    EXPECT_EQ(f->shooting.shooterType, 9);
    EXPECT_EQ(sh.chooseNextLight(kKivPointLight), p1);
}

TEST(ShooterChoice, SurfaceWithMostUnshotSkippingNoShootFlag) {
    SceneFixture f;
    const KivPoint up = KivPoint::make(0, 500, 0);
    const int a = f.quad({0, 0, 0}, {100, 0, 0}, {0, 0, 100}, up, 50.0f);
    const int b = f.quad({0, 0, 200}, {100, 0, 200}, {0, 0, 300}, up, 50.0f);
    // Surface c carries flag 0x08. Although it gets the most unshot energy (9, 9, 9), it is never
    // chosen.
    const int c =
        f.quad({0, 0, 400}, {100, 0, 400}, {0, 0, 500}, up, 50.0f, {0.5f, 0.5f, 0.5f}, 0x08);
    prepare(*f);
    f->shooting.shootType = kiv::kShootSurface;
    Shooter sh(*f);
    // With no unshot energy anywhere, no surface is chosen.
    EXPECT_EQ(sh.chooseNext(0), -1);
    setUnshot(*f, a, KivColor(1, 1, 1));
    setUnshot(*f, b, KivColor(1, 1, 1));
    setUnshot(*f, c, KivColor(9, 9, 9));
    // a and b tie at (1, 1, 1), so the lower index a wins.
    EXPECT_EQ(sh.chooseNext(0), a);
    setUnshot(*f, b, KivColor(2, 1, 1));
    // Raising b's red to 2 makes it strictly strongest.
    EXPECT_EQ(sh.chooseNext(0), b);
}

TEST(ShootingState, PrivateDumpAppendsTheState) {
    SceneFixture f;
    const std::string path = ::kiv::test::scratchDir() + "vertPrivateOut_test.txt";
    // The file is removed first because outputPrivate appends: the two calls below must give
    // exactly two dumps.
    std::remove(path.c_str());
    f->shooting.shootType = 2;
    f->shooting.shooterIndex = 7;
    f->shooting.closeLengthThreshold = 1.5f;
    Shooter sh(*f);
    ASSERT_TRUE(sh.outputPrivate(path.c_str()));
    ASSERT_TRUE(sh.outputPrivate(path.c_str()));
    std::FILE* in = std::fopen(path.c_str(), "r");
    ASSERT_NE(in, nullptr);
    char line[128];
    std::vector<std::string> lines;
    while (std::fgets(line, sizeof line, in) != nullptr) lines.emplace_back(line);
    std::fclose(in);
    ASSERT_EQ(lines.size(), 38u);
    EXPECT_EQ(lines[0], "2\n");
    EXPECT_EQ(lines[2], "7\n");
    EXPECT_EQ(lines[18], "1.500000\n");
    EXPECT_EQ(lines[21], "7\n");
    // A path in a directory that does not exist cannot be opened, so the call answers false.
    EXPECT_FALSE(sh.outputPrivate("/nonexistent-dir/x/vertPrivateOut.txt"));
}

namespace {

// The surface shot written plainly on the vertex records, one shooting point after another
// with the update pass on the vertices: what the packed shot must reproduce bit for bit.
void referenceSurfaceShot(KivScene& s) {
    kiv::ShootingState& st = s.shooting;
    auto& recs = s.surfaces.records;
    const int shooter = st.shooterIndex;
    const KivParentSurface& S = recs[shooter];
    // Unlike the state field's default zero, the normal is set from the shooter's plane at the
    // start, and it is reused for every shooting point.
    st.shooterNormal = kiv::normalise(S.getPlaneNormal());
    for (int sk = 0; sk < S.vertTotalCount; ++sk) {
        // The shooting point is copied, because the update pass below rewrites the vertex records
        // during the loop.
        const KivVertex sv = s.vertices.direct[S.vertArrayIndex + sk];
        // Only points with inside value exactly 0 are skipped, so points with partial inside
        // values still shoot.
        if (sv.inside() == 0.0f) continue;
        // A point shoots only when some component of its unshot energy reaches 1e-10. NaN
        // components fail this test.
        if (!(sv.unshot.r >= 1e-10f || sv.unshot.g >= 1e-10f || sv.unshot.b >= 1e-10f)) continue;
        st.shooterUnshot = sv.unshot;
        st.shooterPosition = sv.shootPoint;
        // The shadow surface index is reset for each shooting point before its queries.
        s.intersection.resetShadowSurfaceIndex();
        for (int fi = 0; fi < recs.instanceCount(); ++fi) {
            const KivParentSurface& f = recs[fi];
            // The shooter never shoots at itself, and surfaces with flag 0x04 are never receivers.
            if (fi == shooter || (f.flags & 0x04) != 0) continue;
            if ((f.flags & 0x40) != 0 && (S.flags & 0x40) != 0) continue;
            // The same close length as closeLength: three times the larger grid interval.
            const float close = 3.0f * std::max(f.wInterval, f.hInterval);
            for (int k = 0; k < f.vertTotalCount; ++k) {
                KivVertex& r = s.vertices.direct[f.vertArrayIndex + k];
                // Every point of a considered receiver is marked reached before any test, so
                // skipped pairs are also marked 1.
                r.shotFlags = 1;
                const KivVector d = kiv::vectorBetween(sv.shootPoint, r.receivePoint);
                const float dist = kiv::length(d);
                const KivVector dh = kiv::normalise(d);
                const float cs = kiv::clampf(kiv::dot(dh, st.shooterNormal), 0.0f, 1.0f);
                const float f0 = cs * sv.area / (dist * dist);
                // An unoccluded form factor below 1e-10 (or NaN) skips the pair and leaves its
                // current energy untouched.
                if (!(f0 >= 1e-10f)) continue;
                const float F =
                    kiv::diskFormFactor(f0, kiv::dot(kiv::negate(dh), kiv::normalise(r.normal)));
                // A pair that passes the first test but whose disk factor is below 1e-10 has its
                // current energy set to zero instead.
                if (!(F >= 1e-10f)) {
                    r.current = KivColor::make(0, 0, 0);
                    continue;
                }
                KivColor E = F * sv.unshot;
                // Only points with a positive inside value are tested for visibility. Outside
                // points take the unoccluded energy as it is.
                if (r.inside() > 0.0f) {
                    st.receiverPoint = r.receivePoint;
                    st.receiverSurface = fi;
                    const float v = kiv::judgeIntersection(s);
                    // A judgement of 1 blocks the pair and 0.5 tints it by the transparency
                    // colour. Any unblocked pair is marked 6 when closer than the close length,
                    // otherwise 2.
                    if (v == 1.0f) {
                        E = KivColor::make(0, 0, 0);
                    } else {
                        if (v == 0.5f) E *= s.intersection.transparencyColorResult;
                        r.shotFlags = dist < close ? 6 : 2;
                    }
                }
                r.current = E;
            }
        }
        // The update pass runs after every shooting point, so the next point's pairs see energies
        // already moved into received and unshot.
        Shooter(s).updateReceiveUnshot();
    }
    // Once all points have shot, the shooter's unshot energy is cleared.
    Shooter(s).clearShooter();
}

void litCornellBox(SceneFixture& f) {
    f.cornellBox(60.0f);
    // The box's sample points and voxel grid are built before the light is added, and the light is
    // the only one, so chooseNext must pick index 0.
    ASSERT_GE(f->vertices.createDirect(f->surfaces, f->lightmaps), 0);
    kiv::buildVoxelGrid(*f);
    Shooter sh(*f);
    sh.initialize();
    f->lights.instanciate(new kiv::testing::TestPointLight(KivColor(1e6f, 8e5f, 6e5f),
                                                           KivPoint::make(275, 540, 275)));
    f->shooting.shootType = kiv::kShootLight;
    ASSERT_EQ(sh.chooseNext(0), 0);
    sh.setShooterParam();
    // The light pass in full: shoot, update, clear. The shoot type is then switched to surface, so
    // the next chooseNext picks surfaces.
    sh.radiosity();
    sh.updateReceiveUnshot();
    sh.clearShooter();
    f->shooting.shootType = kiv::kShootSurface;
}

}  // namespace

// Makes surface shots use one kernel variant for the life of the guard.
struct KernelChoice {
    kiv::PairIsa before = kiv::selectedPairIsa();
    // The choice holds until the destructor restores the variant that was selected before.
    explicit KernelChoice(kiv::PairIsa isa) { kiv::selectPairKernel(isa); }
    ~KernelChoice() { kiv::selectPairKernel(before); }
};

// The four-lane kernel rounds like the plain form, so the packed shot with it is the plain
// shot to the bit.
TEST(SurfaceShot, PackedShotMatchesThePlainShotBitForBit) {
    const KernelChoice sse2(kiv::PairIsa::kSse2);
    SceneFixture a;
    litCornellBox(a);
    SceneFixture b;
    litCornellBox(b);
    // Each of the three shots picks the strongest surface left by the earlier ones. Scene b must
    // pick the same surface as scene a, or the comparison below means nothing.
    for (int shot = 0; shot < 3; ++shot) {
        SCOPED_TRACE(shot);
        KivScene_MakeCurrent(a.scene);
        Shooter sa(*a);
        const int ia = sa.chooseNext(0);
        ASSERT_GE(ia, 0);
        sa.setShooterParam();
        sa.surfaceShot();
        KivScene_MakeCurrent(b.scene);
        Shooter sb(*b);
        ASSERT_EQ(sb.chooseNext(0), ia);
        sb.setShooterParam();
        referenceSurfaceShot(*b);

        ASSERT_EQ(a->vertices.direct.size(), b->vertices.direct.size());
        int differences = 0;
        for (std::size_t i = 0; i < a->vertices.direct.size(); ++i) {
            const KivVertex& x = a->vertices.direct[i];
            const KivVertex& y = b->vertices.direct[i];
            // Eight floats per point are compared bytewise, so NaN payloads and the sign of zero
            // count as differences, as do the shot flags.
            const float xs[] = {x.received.r, x.received.g, x.received.b, x.received.a,
                                x.unshot.r,   x.unshot.g,   x.unshot.b,   x.current.r};
            const float ys[] = {y.received.r, y.received.g, y.received.b, y.received.a,
                                y.unshot.r,   y.unshot.g,   y.unshot.b,   y.current.r};
            if (std::memcmp(xs, ys, sizeof xs) != 0 || x.shotFlags != y.shotFlags) ++differences;
        }
        EXPECT_EQ(differences, 0);
        EXPECT_EQ(a->shooting.receiverFirst, b->shooting.receiverFirst);
        EXPECT_EQ(a->shooting.receiverDiffuse.r, b->shooting.receiverDiffuse.r);
    }
}

TEST(UpdatePass, SkyLightFillsEveryOutsidePointFromTheInsidePoints) {
    SceneFixture f;
    const int s = preparedTriangle(*f);
    const KivParentSurface& g = f->surfaces.records[s];
    // Inside points catch their column number plus one; outside points catch nothing.
    for (int j = 0; j < g.height; ++j)
        for (int i = 0; i < g.width; ++i) {
            KivVertex& v = f->vertices.direct[g.vertArrayIndex + i + j * g.width];
            // Inside points catch i + 1, so column 3 catches 4. Outside points catch nothing.
            const float e = v.inside() == 1.0f ? static_cast<float>(i + 1) : 0.0f;
            v.current = KivColor(e, e, e);
            v.shotFlags = 1;
        }
    f->shooting.shootType = kiv::kShootLight;
    f->shooting.shooterType = kKivSkyLight;
    Shooter(*f).updateReceiveUnshot();
    int outside = 0;
    for (int j = 0; j < g.height; ++j) {
        int lastInside = -1;
        for (int i = 0; i < g.width; ++i) {
            const KivVertex& v = f->vertices.direct[g.vertArrayIndex + i + j * g.width];
            if (v.inside() == 1.0f) {
                lastInside = i;
                continue;
            }
            ++outside;
            EXPECT_EQ(v.inside(), 0.0f);
            EXPECT_EQ(v.unshot.r, 0.0f);
            // After the inside run of its row it takes the last inside value of the row.
            if (lastInside >= 0) {
                // An outside point after its row's inside run takes the last inside point's value:
                // if that run ends at column 4, it receives 5.
                EXPECT_EQ(v.received.r, static_cast<float>(lastInside + 1));
            }
            // Outside points before any inside point of the row (lastInside -1) must still receive
            // something positive.
            EXPECT_GT(v.received.r, 0.0f) << i << "," << j;
        }
    }
    EXPECT_GT(outside, 0);
}

namespace {

// Three surface shots in the lit box with its two blocks (pairs judged one by one, runs that
// nothing can block, horizon-cut disks) on the given kernel: the received energies.
std::vector<KivVertex> boxAfterSurfaceShots(kiv::PairIsa isa) {
    const KernelChoice choice(isa);
    SceneFixture f;
    litCornellBox(f);
    for (int shot = 0; shot < 3; ++shot) {
        Shooter sh(*f);
        // Stops early when no surface has energy left to shoot.
        if (sh.chooseNext(0) < 0) break;
        sh.setShooterParam();
        sh.surfaceShot();
    }
    return f->vertices.direct;
}

}  // namespace

TEST(PairKernel, EightLanesAgreeWithFourLanesWithinTolerance) {
    // The eight-lane variant is compared only on machines that offer it.
    if (!kiv::pairIsaAvailable(kiv::PairIsa::kAvx2)) GTEST_SKIP() << "no AVX2 with FMA here";
    const std::vector<KivVertex> four = boxAfterSurfaceShots(kiv::PairIsa::kSse2);
    const std::vector<KivVertex> eight = boxAfterSurfaceShots(kiv::PairIsa::kAvx2);
    ASSERT_EQ(four.size(), eight.size());
    float largest = 0.0f;
    for (const KivVertex& v : four) largest = std::max({largest, v.received.r, v.received.g, v.received.b});
    ASSERT_GT(largest, 0.0f);
    int outside = 0, differing = 0;
    for (std::size_t k = 0; k < four.size(); ++k) {
        const float a[] = {four[k].received.r, four[k].received.g, four[k].received.b,
                           four[k].unshot.r, four[k].unshot.g, four[k].unshot.b};
        const float b[] = {eight[k].received.r, eight[k].received.g, eight[k].received.b,
                           eight[k].unshot.r, eight[k].unshot.g, eight[k].unshot.b};
        for (int c = 0; c < 6; ++c) {
            if (a[c] != b[c]) ++differing;
            // A value passes when within 1e-5 of its own size, or within 1e-6 of the largest
            // received component, whichever allows more.
            const float allowed = std::max(1e-5f * std::max(std::fabs(a[c]), std::fabs(b[c])),
                                           1e-6f * largest);
            if (!(std::fabs(a[c] - b[c]) <= allowed)) ++outside;
        }
    }
    // The count of values that differ at all is printed only as information; only values beyond
    // the tolerance fail.
    EXPECT_EQ(outside, 0) << differing << " values differ at all";
}

// A free run over part of the points: every point of the run gets what the scalar form gives
// (to the bit with four lanes), the points before and after the run are not touched (they
// may be another thread's), and the count of queries is that of the lit inside points.
TEST(PairKernel, FreeRunWritesItsOwnPointsOnly) {
    constexpr int n = 41, from = 5, to = 30;
    // Every array gets kPairPad extra entries beyond the n points.
    std::vector<float> qx(n + kiv::kPairPad), qy(qx), qz(qx), nx(qx), ny(qx), nz(qx), inside(qx);
    for (int k = 0; k < n; ++k) {
        // Points on a sloping line, some facing the shooter, some away, one grazing.
        qx[k] = 0.1f * static_cast<float>(k);
        qy[k] = 1.0f + 0.03f * static_cast<float>(k % 7);
        qz[k] = 0.5f;
        const float a = 0.4f * static_cast<float>(k);
        nx[k] = std::sin(a);
        ny[k] = -std::cos(a);
        nz[k] = 0.0f;
        // The inside pattern: k a multiple of 5 gets 0.5, otherwise a multiple of 11 gets 0, and
        // the rest get 1. For example, k = 10 gets 0.5 and k = 11 gets 0.
        inside[k] = k % 5 == 0 ? 0.5f : (k % 11 == 0 ? 0.0f : 1.0f);
    }
    const kiv::PairPoints pts{qx.data(), qy.data(), qz.data(), nx.data(), ny.data(), nz.data(),
                              inside.data()};
    // Shooter position (0.7, 0, 0.5), area 0.01, normal (0, 1, 0) and unshot (2, 1, 0.5), read
    // back below as s.P, s.A, s.ns and s.U.
    const kiv::PairShooter s{{0.7f, 0.0f, 0.5f}, 0.01f, {0.0f, 1.0f, 0.0f}, {2.0f, 1.0f, 0.5f}};
    for (const kiv::PairIsa isa : {kiv::PairIsa::kSse2, kiv::PairIsa::kAvx2}) {
        if (!kiv::pairIsaAvailable(isa)) continue;
        const KernelChoice choice(isa);
        const kiv::PairKernel& kernel = kiv::pairKernel();
        SCOPED_TRACE(kernel.name);
        std::vector<float> c[3], r[3], u[3], R[3];
        for (int a = 0; a < 3; ++a) {
            c[a].assign(n + kiv::kPairPad, 7.0f);
            r[a].assign(n + kiv::kPairPad, 1.0f);
            u[a].assign(n + kiv::kPairPad, 2.0f);
            R[a].assign(n + kiv::kPairPad, 0.5f);
        }
        // Flags start at 9, so any point the run writes shows a value of 1, 2 or 6 instead.
        std::vector<unsigned char> flags(n + kiv::kPairPad, 9);
        const kiv::PairEnergies e{c[0].data(), c[1].data(), c[2].data(), flags.data(),
                                  r[0].data(), r[1].data(), r[2].data(), u[0].data(),
                                  u[1].data(), u[2].data(), nullptr,     nullptr,
                                  nullptr,     R[0].data(), R[1].data(), R[2].data()};
        // 0.5 is the close length: lit points nearer than it get flag 6.
        const std::uint64_t queries = kernel.freeRun(pts, s, e, 0.5f, from, to);
        std::uint64_t lit = 0;
        for (int k = 0; k < n; ++k) {
            SCOPED_TRACE(k);
            if (k < from || k >= to) {
                EXPECT_EQ(c[0][k], 7.0f);
                EXPECT_EQ(r[0][k], 1.0f);
                // Points outside from .. to - 1 keep their starting values 7, 1 and 9.
                EXPECT_EQ(flags[k], 9);
                continue;
            }
            // The scalar form of the pair, step by step: direction, cosine at the shooter,
            // unoccluded factor f0, receiver cosine cr, and disk factor F.
            const float dx = qx[k] - s.P[0], dy = qy[k] - s.P[1], dz = qz[k] - s.P[2];
            const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
            const float inv = 1.0f / dist;
            const float ux = dx * inv, uy = dy * inv, uz = dz * inv;
            const float cs = kiv::clampf(ux * s.ns[0] + uy * s.ns[1] + uz * s.ns[2], 0.0f, 1.0f);
            const float f0 = cs * s.A / (dist * dist);
            const float cr = -ux * nx[k] + -uy * ny[k] + -uz * nz[k];
            const float F = f0 >= 1e-10f ? kiv::diskFormFactor(f0, cr) : 0.0f;
            // Skipped pairs keep the current energy, dark ones get none.
            const float E = f0 >= 1e-10f ? (F >= 1e-10f ? F * s.U[0] : 0.0f) : 7.0f;
            const bool isLit = f0 >= 1e-10f && F >= 1e-10f && inside[k] > 0.0f;
            if (isLit) ++lit;
            // Lit points (both factors at least 1e-10 and a positive inside value) get 6 when
            // close and 2 otherwise. Every other point of the run gets 1.
            EXPECT_EQ(flags[k], isLit ? (dist < 0.5f ? 6 : 2) : 1);
            if (inside[k] == 1.0f) {
                // Updated on the way: received gains E, unshot E R / pi, current is cleared.
                EXPECT_EQ(c[0][k], 0.0f);
                // Points with inside value 1 are updated in the run: received gains E, unshot
                // gains E * 0.5 / pi, and current becomes 0.
                EXPECT_NEAR(r[0][k], 1.0f + E, 1e-5f * (1.0f + E));
                EXPECT_NEAR(u[0][k], 2.0f + E * 0.5f * 0.31830987f, 1e-5f * (2.0f + E));
                if (isa == kiv::PairIsa::kSse2) {
                    EXPECT_EQ(r[0][k], 1.0f + E);
                }
            } else {
                // Every other point of the run keeps E as current energy and its received energy
                // stays 1.
                EXPECT_NEAR(c[0][k], E, 1e-5f * E);
                EXPECT_EQ(r[0][k], 1.0f);
                if (isa == kiv::PairIsa::kSse2) {
                    EXPECT_EQ(c[0][k], E);
                }
            }
        }
        // The query count equals the count of lit points, the points with inside value 0.5
        // included.
        EXPECT_EQ(queries, lit);
    }
}

// The update after a run judged pair by pair: exactly the point-by-point update for the points
// of the run inside their polygon (with and without the indirect energies, through a last
// block shorter than the lanes), and nothing else touched.
TEST(PairKernel, InsideUpdateIsThePointByPointUpdateOfTheRunOnly) {
    // The run covers 35 points, not a multiple of 4 or 8, so both kernels end on a short block.
    constexpr int n = 45, from = 3, to = 38;
    std::vector<float> zeros(n + kiv::kPairPad, 0.0f), inside(zeros);
    // k = 1 mod 4 gets 0.5, otherwise a multiple of 9 gets 0, and the rest get 1. Only points with
    // 1 are updated.
    for (int k = 0; k < n; ++k) inside[k] = k % 4 == 1 ? 0.5f : (k % 9 == 0 ? 0.0f : 1.0f);
    const kiv::PairPoints pts{zeros.data(), zeros.data(), zeros.data(), zeros.data(),
                              zeros.data(), zeros.data(), inside.data()};
    for (const kiv::PairIsa isa : {kiv::PairIsa::kSse2, kiv::PairIsa::kAvx2}) {
        if (!kiv::pairIsaAvailable(isa)) continue;
        const KernelChoice choice(isa);
        for (const bool indirect : {false, true}) {
            SCOPED_TRACE(std::string(kiv::pairKernel().name) + (indirect ? " indirect" : ""));
            // Distinct values in every array and entry make any write to a wrong slot or channel
            // show up.
            std::vector<float> v[13];  // c, r, u, i (three each), then R
            for (int a = 0; a < 13; ++a) {
                v[a].resize(n + kiv::kPairPad);
                for (int k = 0; k < n + kiv::kPairPad; ++k)
                    v[a][k] = 0.37f * static_cast<float>(a + 1) + 0.011f * static_cast<float>(k);
            }
            const std::vector<float> before[13] = {v[0], v[1], v[2],  v[3],  v[4],  v[5], v[6],
                                                   v[7], v[8], v[9], v[10], v[11], v[12]};
            // One reflectance array (v[12]) serves all three channels. The flags are null, and
            // without the indirect case the indirect arrays are null too.
            const kiv::PairEnergies e{v[0].data(), v[1].data(), v[2].data(), nullptr,
                                      v[3].data(), v[4].data(), v[5].data(), v[6].data(),
                                      v[7].data(), v[8].data(),
                                      indirect ? v[9].data() : nullptr,
                                      indirect ? v[10].data() : nullptr,
                                      indirect ? v[11].data() : nullptr,
                                      v[12].data(), v[12].data(), v[12].data()};
            kiv::pairKernel().insideUpdate(pts, e, from, to);
            for (int k = 0; k < n; ++k) {
                SCOPED_TRACE(k);
                const bool updated = k >= from && k < to && inside[k] == 1.0f;
                for (int c = 0; c < 3; ++c) {
                    const float cur = before[c][k], R = before[12][k];
                    EXPECT_EQ(v[c][k], updated ? 0.0f : cur);
                    // For each updated point: received += current, unshot += current * R / pi,
                    // indirect += current only when the indirect arrays are given, and current
                    // becomes 0. Every other point keeps its values exactly.
                    EXPECT_EQ(v[3 + c][k], updated ? before[3 + c][k] + cur : before[3 + c][k]);
                    EXPECT_EQ(v[6 + c][k],
                              updated ? before[6 + c][k] + cur * R * kiv::kShootInvPi : before[6 + c][k]);
                    EXPECT_EQ(v[9 + c][k],
                              updated && indirect ? before[9 + c][k] + cur : before[9 + c][k]);
                }
            }
        }
    }
}
