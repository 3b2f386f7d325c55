/*
 * Checks the ray caster and the NURBS surface against geometry with known answers: flat squares at
 * set heights, a NURBS plane whose parameters map linearly onto a rectangle, and the same plane
 * with bent control rows. Meshes go to the caster as flat xyz float lists and triangle index
 * lists, and are queried with firstHit and occluded over a tNear to tFar range. A surface can be
 * tessellated into the same kind of lists and handed to the caster. Bad meshes, rays and knot
 * vectors are expected to give no hit, no triangles or the query point back, not failures.
 */
#include "render/nurbs_surface.h"
#include "render/ray_caster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using kivhost::render::NurbsSurface;
using kivhost::render::Point3;
using kivhost::render::RayCaster;

namespace {

// A unit square in the plane y = height, x and z in [0, 1].
void addSquare(RayCaster& caster, unsigned id, float height)
{
    // The four corners at the given height, split into triangles 0-1-2 and 0-2-3.
    caster.addMesh(id, {0, height, 0, 1, height, 0, 1, height, 1, 0, height, 1}, {0, 1, 2, 0, 2, 3});
}

}  // namespace

TEST(RenderRayCaster, FirstHitReportsTheNearestMeshAndItsPosition)
{
    RayCaster caster;
    addSquare(caster, 7, 1.0f);
    addSquare(caster, 9, 3.0f);
    const float up[3] = {0, 1, 0}, down[3] = {0, -1, 0};
    const float below[3] = {0.25f, 0, 0.5f};
    // Going straight up from y 0, the square at height 1 is met at t 1, before the one at 3.
    auto hit = caster.firstHit(below, up, 0.0f, 100.0f);
    ASSERT_TRUE(hit.hit);
    EXPECT_EQ(hit.id, 7u);
    EXPECT_NEAR(hit.t, 1.0f, 1e-6f);
    EXPECT_TRUE(caster.occluded(below, up, 0.0f, 100.0f));
    // A tFar of 0.5 ends the ray before it reaches the lower square.
    EXPECT_FALSE(caster.occluded(below, up, 0.0f, 0.5f));
    EXPECT_FALSE(caster.firstHit(below, down, 0.0f, 100.0f).hit);
    // tNear skips the first square.
    hit = caster.firstHit(below, up, 1.5f, 100.0f);
    ASSERT_TRUE(hit.hit);
    EXPECT_EQ(hit.id, 9u);

    // Rebuilt after a change: the scene now holds only the upper square.
    caster.clear();
    addSquare(caster, 9, 3.0f);
    hit = caster.firstHit(below, up, 0.0f, 100.0f);
    ASSERT_TRUE(hit.hit);
    EXPECT_EQ(hit.id, 9u);
    EXPECT_NEAR(hit.t, 3.0f, 1e-6f);
}

TEST(RenderRayCaster, BadMeshesAndRaysHitNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    RayCaster caster;
    caster.addMesh(1, {}, {});                         // no faces
    caster.addMesh(2, {0, 1, 0, 1, 1, 0}, {0, 1, 5});  // index out of range
    // Neither mesh is kept: one has no faces and the other refers to vertex 5 when only two exist.
    // The caster therefore stays empty.
    EXPECT_TRUE(caster.empty());
    const float origin[3] = {0.5f, 0, 0.5f}, up[3] = {0, 1, 0};
    EXPECT_FALSE(caster.firstHit(origin, up, 0, 10).hit);

    addSquare(caster, 3, 1.0f);
    const float zero[3] = {0, 0, 0}, nanDir[3] = {nan, 1, 0}, nanOrigin[3] = {nan, 0, 0};
    // A zero direction, or NaN in the direction or origin, misses even though a square now lies
    // straight above.
    EXPECT_FALSE(caster.firstHit(origin, zero, 0, 10).hit);
    EXPECT_FALSE(caster.firstHit(origin, nanDir, 0, 10).hit);
    EXPECT_FALSE(caster.firstHit(nanOrigin, up, 0, 10).hit);
    EXPECT_FALSE(caster.occluded(nanOrigin, up, 0, 10));
    EXPECT_TRUE(caster.firstHit(origin, up, 0, 10).hit);
}

TEST(RenderNurbsPlane, MapsItsParametersLinearlyOntoTheRectangle)
{
    for (int degree : {1, 3}) {
        SCOPED_TRACE(degree);
        NurbsSurface s = NurbsSurface::plane(4.0, 0.5, 2, 3, degree, {0, 1, 0}, {1, 2, 3});
        ASSERT_TRUE(s.valid());
        EXPECT_EQ(s.cvCountU, 2 + degree);
        double u0, u1, v0, v1;
        s.domain(u0, u1, v0, v1);
        // The u and v domains end at the patch counts, 2 and 3. x = -1 + 2u and z = 4 - 2v/3, so u
        // 1 gives x 1 and v 1.5 gives z 3.
        EXPECT_EQ(u1, 2.0);
        EXPECT_EQ(v1, 3.0);
        // Width 4 along +x, length 2 along -z, centred on the pivot.
        Point3 corner = s.point(0, 0), mid = s.point(1, 1.5), quarter = s.point(0.5, 2.25);
        EXPECT_NEAR(corner.x, -1.0, 1e-12);
        EXPECT_NEAR(corner.y, 2.0, 1e-12);
        EXPECT_NEAR(corner.z, 4.0, 1e-12);
        EXPECT_NEAR(mid.x, 1.0, 1e-12);
        EXPECT_NEAR(mid.z, 3.0, 1e-12);
        EXPECT_NEAR(quarter.x, 0.0, 1e-12);
        EXPECT_NEAR(quarter.z, 2.5, 1e-12);
    }
}

TEST(RenderNurbsPlane, ClosestPointProjectsOntoThePlaneAndClampsToItsEdge)
{
    NurbsSurface s = NurbsSurface::plane(2.0, 1.0, 1, 1, 3, {0, 0, 1}, {0, 0, 0});
    double u = -1, v = -1;
    // A point 5 above the plane along its z axis projects straight down to z 0. The returned u and
    // v evaluate back to the same spot.
    Point3 c = s.closestPoint({0.3, -0.2, 5.0}, 0.00001, &u, &v);
    EXPECT_NEAR(c.x, 0.3, 1e-9);
    EXPECT_NEAR(c.y, -0.2, 1e-9);
    EXPECT_NEAR(c.z, 0.0, 1e-9);
    Point3 back = s.point(u, v);
    EXPECT_NEAR(back.x, 0.3, 1e-9);
    // Beyond the edge x = 1 the nearest point is on the edge.
    c = s.closestPoint({3.0, 0.5, -1.0}, 0.00001);
    EXPECT_NEAR(c.x, 1.0, 1e-9);
    EXPECT_NEAR(c.y, 0.5, 1e-9);
    EXPECT_NEAR(c.z, 0.0, 1e-9);
}

TEST(RenderNurbsSurface, ClosestPointOnACurvedSurfaceIsAFootOfThePerpendicular)
{
    // Bend the middle row of a bicubic plane's control points upward.
    NurbsSurface s = NurbsSurface::plane(2.0, 1.0, 1, 1, 3, {0, 1, 0}, {0, 0, 0});
    for (int j = 0; j < s.cvCountV; ++j) {
        // One bicubic patch has 4 rows of CVs in u, stored row by row. Rows 1 and 2, the inner
        // ones, are raised to y 1.
        s.cvs[std::size_t(1 * s.cvCountV + j)].y = 1.0;
        s.cvs[std::size_t(2 * s.cvCountV + j)].y = 1.0;
    }
    const Point3 p{0.1, 2.0, 0.2};
    double u, v;
    Point3 c = s.closestPoint(p, 0.00001, &u, &v);
    Point3 pt, su, sv;
    s.evaluate(u, v, pt, su, sv);
    Point3 r{p.x - c.x, p.y - c.y, p.z - c.z};
    // At the foot of the perpendicular, the offset to p has zero dot product with both tangents.
    EXPECT_NEAR(r.x * su.x + r.y * su.y + r.z * su.z, 0.0, 1e-6);
    EXPECT_NEAR(r.x * sv.x + r.y * sv.y + r.z * sv.z, 0.0, 1e-6);
    EXPECT_GT(c.y, 0.5);
}

TEST(RenderNurbsSurface, TessellationIsHitWhereTheSurfaceIs)
{
    NurbsSurface s = NurbsSurface::plane(2.0, 1.0, 2, 2, 3, {0, 1, 0}, {0, 1, 0});
    std::vector<float> xyz, uv;
    std::vector<std::uint32_t> tris;
    s.tessellate(4, xyz, tris, uv);
    // Two patches times 4 steps give 8 segments each way: 9 x 9 = 81 points and 8 x 8 x 2 = 128
    // triangles.
    EXPECT_EQ(xyz.size() / 3, 81u);
    EXPECT_EQ(tris.size() / 3, 128u);
    RayCaster caster;
    caster.addMesh(5, xyz, tris);
    const float o[3] = {0.9f, 0, -0.9f}, up[3] = {0, 1, 0}, outside[3] = {1.1f, 0, 0};
    auto hit = caster.firstHit(o, up, 0, 10);
    ASSERT_TRUE(hit.hit);
    EXPECT_NEAR(hit.t, 1.0f, 1e-6f);
    // The plane spans x from -1 to 1 at y 1, so a ray at x 1.1 passes beside it.
    EXPECT_FALSE(caster.firstHit(outside, up, 0, 10).hit);

    NurbsSurface broken = s;
    broken.knotsU.pop_back();
    EXPECT_FALSE(broken.valid());
    broken.tessellate(4, xyz, tris, uv);
    EXPECT_TRUE(tris.empty());
    Point3 p{1, 2, 3};
    // With an invalid knot vector, closestPoint hands back the query point unchanged.
    EXPECT_EQ(broken.closestPoint(p, 1e-5).x, 1.0);
}
