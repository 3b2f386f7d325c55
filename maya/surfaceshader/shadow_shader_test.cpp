/*
 * Checks computeOutColor end to end against a FakeScene that answers the three ShadowScene calls
 * from values each test sets. castRays asks hitFor about each origin and records every batch it
 * receives, casters returns a fixed list and counts the calls, and closestPoint puts every
 * caster's surface on the plane y = planeY. The colour tests pass no scene, so only the renderer's
 * shadow fractions count. The ray-cast tests turn on specialCastShadow, so that blocked lights are
 * found by casting the sample grid at a box caster above the point. The grid test calls sampleGrid
 * and centreSample directly.
 */
#include "maya/surfaceshader/shadow_shader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace ks = kiv::surfaceshader;

namespace {

// A scene whose rays hit what the test says: hitFor maps an origin to a hit point (or nothing),
// casters are a fixed list, and the closest point of every caster is the plane y = planeY.
struct FakeScene : ks::ShadowScene {
    std::vector<ks::ShadowCaster> list;
    std::function<bool(const ks::Vec3& origin, ks::Vec3& hit)> hitFor;
    double planeY = 0.0;
    // Counted on each call, so a test can prove that the caster list was never collected.
    int casterQueries = 0;
    // One entry per castRays call, so its size is the number of lights that cast rays in a
    // compute.
    std::vector<std::vector<ks::Vec3>> castOrigins;

    std::vector<ks::ShadowCaster> casters() override
    {
        ++casterQueries;
        return list;
    }
    void castRays(const std::vector<ks::Vec3>& origins, const std::vector<ks::Vec3>&,
                  std::vector<ks::Vec3>& hits, std::vector<int>& flags) override
    {
        castOrigins.push_back(origins);
        // Every origin gets a slot, so hits and flags always match the origins in length; a ray
        // without a hit keeps a zero point and flag 0.
        hits.assign(origins.size(), {});
        flags.assign(origins.size(), 0);
        for (std::size_t i = 0; i < origins.size(); ++i)
            if (hitFor && hitFor(origins[i], hits[i])) flags[i] = 1;
    }
    bool closestPoint(const ks::ShadowCaster&, const ks::WorldPoint& p,
                      ks::WorldPoint& closest) override
    {
        // Keeps x and z of the query point, so the distance to the caster is just |p.y - planeY|:
        // a hit on that plane lies on the caster, and a hit at any other height does not.
        closest = {p.x, planeY, p.z};
        return true;
    }
};

// The expected colours below are this colour (0.8, 0.6, 0.4), scaled per channel by the surface
// colour and by (1 - shadow).
ks::ShaderInputs baseInputs()
{
    ks::ShaderInputs in;
    in.inputColor = {0.8f, 0.6f, 0.4f};
    in.pointCamera = {0, 0, 0};
    in.normalCamera = {0, 1, 0};
    in.axesVector = {1, 0, 0};
    return in;
}

void expectColor(const ks::Vec3& c, float r, float g, float b)
{
    EXPECT_NEAR(c.x, r, 1e-6f);
    EXPECT_NEAR(c.y, g, 1e-6f);
    EXPECT_NEAR(c.z, b, 1e-6f);
}

// A caster box around y in [1, 2] above the shaded point.
ks::ShadowCaster boxAbove()
{
    ks::ShadowCaster c;
    c.box = {{-1, 1, -1}, {1, 2, 1}};
    return c;
}

}  // namespace

TEST(SurfaceShaderCompute, ShadowTermAveragesTheLightsClampsAndTreatsNaNAsNoShadow)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<float> fractions;
        ks::Vec3 shadowIntensity;
        ks::Vec3 expected;
        // White by default, so the cases that leave it out test the shadow term alone.
        ks::Vec3 surfaceColour{1, 1, 1};
    } cases[] = {
        {"half the lights shadow", {1.0f, 0.0f}, {1, 1, 1}, {0.4f, 0.3f, 0.2f}},
        {"the surface's colour", {}, {1, 1, 1}, {0.4f, 0.06f, 0.0f}, {0.5f, 0.1f, 0.0f}},
        {"surface colour and shadow", {1.0f, 0.0f}, {1, 1, 1}, {0.2f, 0.03f, 0.0f}, {0.5f, 0.1f, 0.0f}},
        {"no lights", {}, {1, 1, 1}, {0.8f, 0.6f, 0.4f}},
        {"shadow intensity zero", {1.0f, 1.0f}, {0, 0, 0}, {0.8f, 0.6f, 0.4f}},
        {"per-channel intensity", {1.0f}, {1, 0.5f, 0}, {0.0f, 0.3f, 0.4f}},
        {"fractions above the light count", {3.0f, 2.0f}, {1, 1, 1}, {0, 0, 0}},
        {"negative fractions", {-2.0f}, {1, 1, 1}, {0.8f, 0.6f, 0.4f}},
        {"fraction not a number", {nan, 1.0f}, {1, 1, 1}, {0.8f, 0.6f, 0.4f}},
    };
    // Worked numbers: fractions {1, 0} average to T = 0.5, so 0.8 becomes 0.8 · (1 - 0.5 · 1) =
    // 0.4; intensity (1, 0.5, 0) with T = 1 gives (0, 0.3, 0.4); {3, 2} averages 2.5 and clamps to
    // 1 (black); -2 clamps to 0; surface colour (0.5, 0.1, 0) multiplies first, 0.8 · 0.5 = 0.4. A
    // NaN fraction leaves the whole colour unshadowed, so the other light's 1 is lost as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ks::ShaderInputs in = baseInputs();
        in.shadowIntensity = c.shadowIntensity;
        in.inputColorIntensity = c.surfaceColour;
        // Each fraction becomes one light pointing straight up.
        for (float f : c.fractions) in.lights.push_back({{0, 1, 0}, f});
        expectColor(ks::computeOutColor(in, nullptr), c.expected.x, c.expected.y, c.expected.z);
    }
}

TEST(SurfaceShaderCompute, RayCastTestAddsTheFractionsOfBlockedLightsOnly)
{
    FakeScene scene;
    scene.list = {boxAbove()};
    scene.planeY = 1.0;
    // Rays from x >= 0 hit the caster's underside; rays from x < 0 escape.
    scene.hitFor = [](const ks::Vec3& o, ks::Vec3& hit) {
        if (o.x < 0) return false;
        hit = {o.x, 1.0f, o.z};
        return true;
    };
    ks::ShaderInputs in = baseInputs();
    in.specialCastShadow = true;
    in.shadowIntensity = {1, 1, 1};
    // The first light shadows with fraction 0.5 and the second does not shadow at all.
    in.lights = {{{0, 1, 0}, 0.5f}, {{0, 1, 0}, 0.0f}};
    ks::ShadowCounters counters;
    // One light of two blocked with fraction 0.5: T = 0.25.
    expectColor(ks::computeOutColor(in, &scene, &counters), 0.6f, 0.45f, 0.3f);
    // One collection of casters serves the whole compute.
    EXPECT_EQ(scene.casterQueries, 1);
    EXPECT_EQ(scene.castOrigins.size(), 1u) << "only the shadowing light casts rays";
    // 81 samples is a 9 × 9 grid. totalSamples equals one light's 81 because only one of the two
    // lights casts, while lightCount counts both.
    EXPECT_EQ(counters.samplesPerLight, 81);
    EXPECT_EQ(counters.totalSamples, 81);
    EXPECT_EQ(counters.casterCount, 1);
    EXPECT_EQ(counters.lightCount, 2);

    // With no light shadowing, or the test off, the casters are never collected.
    scene.casterQueries = 0;
    in.lights = {{{0, 1, 0}, 0.0f}};
    expectColor(ks::computeOutColor(in, &scene), 0.8f, 0.6f, 0.4f);
    in.lights = {{{0, 1, 0}, 1.0f}};
    in.specialCastShadow = false;
    // With the test off, the renderer's fraction 1 is used as it stands, which gives black.
    expectColor(ks::computeOutColor(in, &scene), 0, 0, 0);
    EXPECT_EQ(scene.casterQueries, 0);

    // No casters: nothing is blocked, even where the renderer reports a shadow.
    scene.list.clear();
    in.specialCastShadow = true;
    expectColor(ks::computeOutColor(in, &scene), 0.8f, 0.6f, 0.4f);
}

TEST(SurfaceShaderCompute, ZeroOrInvalidSamplingCastsASingleRayFromThePoint)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int width;
        float rate;
    } cases[] = {{0, 0.001f}, {4, 0.0f}, {0, 0.0f}, {-3, 0.001f}, {4, nan}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " rate " << c.rate);
        FakeScene scene;
        scene.list = {boxAbove()};
        ks::ShaderInputs in = baseInputs();
        in.pointCamera = {0.25f, 0.0f, -0.5f};
        in.specialCastShadow = true;
        in.samplingWidth = c.width;
        in.samplingRate = c.rate;
        in.lights = {{{0, 1, 0}, 1.0f}};
        ks::computeOutColor(in, &scene);
        ASSERT_EQ(scene.castOrigins.size(), 1u);
        ASSERT_EQ(scene.castOrigins[0].size(), 1u);
        // The only origin is the shaded point itself; y is not compared.
        EXPECT_EQ(scene.castOrigins[0][0].x, 0.25f);
        EXPECT_EQ(scene.castOrigins[0][0].z, -0.5f);
    }
}

TEST(SurfaceShaderCompute, CentreRayOnANonCasterDecidesAloneEvenWhenOtherRaysHitACaster)
{
    FakeScene scene;
    scene.list = {boxAbove()};
    scene.planeY = 1.0;
    // The centre ray hits a surface far from every caster; every other ray hits the caster.
    scene.hitFor = [](const ks::Vec3& o, ks::Vec3& hit) {
        // The centre ray starts at the shaded point (0, 0, 0); its hit at y = 50 lies outside the
        // box and 49 away from the plane.
        hit = (o.x == 0 && o.z == 0) ? ks::Vec3{0, 50, 0} : ks::Vec3{o.x, 1.0f, o.z};
        return true;
    };
    ks::ShaderInputs in = baseInputs();
    in.specialCastShadow = true;
    in.lights = {{{0, 1, 0}, 1.0f}};
    // Full colour: the centre ray's miss of every caster outweighs the rest of the grid, whose
    // hits all lie on the caster.
    expectColor(ks::computeOutColor(in, &scene), 0.8f, 0.6f, 0.4f);

    // When the centre ray escapes, the other rays decide.
    scene.hitFor = [](const ks::Vec3& o, ks::Vec3& hit) {
        if (o.x == 0 && o.z == 0) return false;
        hit = {o.x, 1.0f, o.z};
        return true;
    };
    expectColor(ks::computeOutColor(in, &scene), 0, 0, 0);
}

TEST(SurfaceShaderCompute, ExactModeNeedsTheHitOnTheCasterSurfaceNotJustInItsBox)
{
    FakeScene scene;
    scene.list = {boxAbove()};
    ks::ShaderInputs in = baseInputs();
    in.specialCastShadow = true;
    in.lights = {{{0, 1, 0}, 1.0f}};
    // Hits inside the box at y = 1.5, while the caster's surface is the plane y = 1.
    scene.hitFor = [](const ks::Vec3& o, ks::Vec3& hit) {
        hit = {o.x, 1.5f, o.z};
        return true;
    };
    scene.planeY = 1.0;
    // Both branches must give the same three answers, so the mode alone decides, whether the
    // centre ray hits or only the other rays do.
    for (bool centreHits : {true, false}) {
        SCOPED_TRACE(centreHits ? "centre ray hits" : "centre ray escapes");
        if (!centreHits)
            scene.hitFor = [](const ks::Vec3& o, ks::Vec3& hit) {
                hit = {o.x, 1.5f, o.z};
                return !(o.x == 0 && o.z == 0);
            };
        in.boundingBoxIntersection = true;
        // Box mode: y = 1.5 lies within [1, 2], which is enough to block the light.
        expectColor(ks::computeOutColor(in, &scene), 0, 0, 0);
        in.boundingBoxIntersection = false;
        // Reset because the previous pass ended with planeY = 1.5.
        scene.planeY = 1.0;
        // Exact mode: the closest caster point is 0.5 away, so the hit is not on the caster.
        expectColor(ks::computeOutColor(in, &scene), 0.8f, 0.6f, 0.4f);
        scene.planeY = 1.5;
        // The plane now passes through the hit at distance 0, so the light is blocked.
        expectColor(ks::computeOutColor(in, &scene), 0, 0, 0);
    }
}

TEST(SurfaceShaderCompute, HitPointsAreTakenToWorldSpaceBeforeTheBoxTest)
{
    FakeScene scene;
    scene.list = {boxAbove()};
    scene.hitFor = [](const ks::Vec3& o, ks::Vec3& hit) {
        hit = {o.x, 1.5f, o.z};
        return true;
    };
    ks::ShaderInputs in = baseInputs();
    in.specialCastShadow = true;
    in.lights = {{{0, 1, 0}, 1.0f}};
    // Camera space is world space moved by 10 along x: the hit lies outside the box in world.
    in.matrixEyeToWorld.m[3] = {10, 0, 0, 1};
    expectColor(ks::computeOutColor(in, &scene), 0.8f, 0.6f, 0.4f);
    // The centre hit now maps to (0.5, 1.5, 0), inside the box, so the light is blocked.
    in.matrixEyeToWorld.m[3] = {0.5f, 0, 0, 1};
    expectColor(ks::computeOutColor(in, &scene), 0, 0, 0);
}

TEST(SurfaceShaderGrid, PointsSpanTheTangentPlaneWithThePointAtTheCentre)
{
    ks::ShaderInputs in = baseInputs();
    in.pointCamera = {1, 2, 3};
    in.normalCamera = {0, 0, 1};
    in.axesVector = {0, 1, 0};
    in.samplingWidth = 2;
    // Width 2 gives (2 · 2 + 1)² = 25 points, and width · rate = 1 is how far the grid reaches
    // from the centre in each direction.
    in.samplingRate = 0.5f;
    std::vector<ks::Vec3> grid = ks::sampleGrid(in);
    ASSERT_EQ(grid.size(), 25u);
    // Index 12 is the middle of 0..24, where the point itself must sit.
    ASSERT_EQ(ks::centreSample(25), 12);
    EXPECT_EQ(grid[12].x, 1.0f);
    EXPECT_EQ(grid[12].y, 2.0f);
    EXPECT_EQ(grid[12].z, 3.0f);
    // U = N x ref = (-1, 0, 0), V = N x U = (0, -1, 0): j moves along -y, k along -x.
    EXPECT_NEAR(grid[0].x, 2.0f, 1e-6f);
    EXPECT_NEAR(grid[0].y, 3.0f, 1e-6f);
    EXPECT_NEAR(grid[24].x, 0.0f, 1e-6f);
    EXPECT_NEAR(grid[24].y, 1.0f, 1e-6f);
    // Both grid directions lie in the tangent plane, so the position along the normal never
    // changes.
    for (const ks::Vec3& p : grid) EXPECT_EQ(p.z, 3.0f);

    // A normal along the reference falls back to the direction toward the object's origin:
    // the grid still spans two directions.
    in.normalCamera = {0, 1, 0};
    in.pointCamera = {0, 0, 5};
    grid = ks::sampleGrid(in);
    ASSERT_EQ(grid.size(), 25u);
    // The corner sample moves from (0, 0, 5) by +1 in x and -1 in z.
    EXPECT_NEAR(grid[0].x, 1.0f, 1e-6f);
    EXPECT_NEAR(grid[0].z, 4.0f, 1e-6f);
    for (const ks::Vec3& p : grid) EXPECT_EQ(p.y, 0.0f);
}

TEST(SurfaceShaderCompute, InputsThatAreNotNumbersGiveADefinedColour)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    FakeScene scene;
    scene.list = {boxAbove()};
    scene.hitFor = [](const ks::Vec3& o, ks::Vec3& hit) {
        hit = o;
        // NaN origins get no hit, so no ray from the NaN point can be blocked.
        return !std::isnan(o.x);
    };
    ks::ShaderInputs in = baseInputs();
    in.specialCastShadow = true;
    in.pointCamera = {nan, 0, 0};
    in.normalCamera = {nan, nan, nan};
    in.lights = {{{nan, 1, 0}, 1.0f}};
    // NaN in the point, the normal and the light direction must still give the unshadowed colour.
    expectColor(ks::computeOutColor(in, &scene), 0.8f, 0.6f, 0.4f);
}
