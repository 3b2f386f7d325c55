// MRenderUtil: ray casting for shading nodes, into the render in progress.
#include <maya/MRenderUtil.h>

#include <cstdint>
#include <cmath>
#include <limits>

#include "render/render_world.h"

namespace {

using kivhost::render::ActiveRender;
using kivhost::render::RenderWorld;

void apply(const MMatrix& m, const double in[3], double w, double out[3])
{
    for (int c = 0; c < 3; ++c)
        out[c] = in[0] * m(0, c) + in[1] * m(1, c) + in[2] * m(2, c) + w * m(3, c);
}

}  // namespace

MStatus MRenderUtil::raytraceFirstGeometryIntersections(const MFloatVectorArray& rayOrigins,
                                                        const MFloatVectorArray& rayDirections,
                                                        const void* /*objectId*/, const void* raySampler,
                                                        MFloatVectorArray& hitPoints, MIntArray& hitFlags)
{
    hitPoints.clear();
    hitFlags.clear();
    if (rayOrigins.length() != rayDirections.length()) return MStatus::kInvalidParameter;

    // Outside a render the rays go into the scene as it is now, with camera space = world space.
    const int token = static_cast<int>(reinterpret_cast<std::intptr_t>(raySampler));
    // The token is the sampler pointer's value cut to an int. beginRender hands out tokens from 1
    // upward, so a null raySampler (token 0) never matches and takes the fallback below.
    const ActiveRender* render = kivhost::render::findRender(token);
    // own and outside live until the function returns, because render and world point at them. A
    // default ActiveRender has identity matrices, so camera space equals world space.
    RenderWorld own;
    ActiveRender outside;
    if (!render) {
        own.build();
        outside.world = &own;
        render = &outside;
    }
    const RenderWorld& world = *render->world;
    // The bias grows with the scene's size; see RenderWorld::bias.
    const float bias = world.bias();

    // Both arrays get one entry per ray. The loop writes each entry on a hit and on a miss alike.
    hitPoints.setLength(rayOrigins.length());
    hitFlags.setLength(rayOrigins.length());
    for (unsigned i = 0; i < rayOrigins.length(); ++i) {
        const double o[3] = {rayOrigins[i].x, rayOrigins[i].y, rayOrigins[i].z};
        const double d[3] = {rayDirections[i].x, rayDirections[i].y, rayDirections[i].z};
        double ow[3], dw[3];
        // The origin is a point (w = 1), so it takes the translation. The direction uses w = 0, so
        // it only turns and scales.
        apply(render->eyeToWorld, o, 1.0, ow);
        apply(render->eyeToWorld, d, 0.0, dw);
        const float origin[3] = {float(ow[0]), float(ow[1]), float(ow[2])};
        const float direction[3] = {float(dw[0]), float(dw[1]), float(dw[2])};
        // The ray starts on a surface; the bias keeps it from finding that surface itself.
        const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                       direction[2] * direction[2]);
        // firstHit measures t along the unnormalised direction, so the bias distance is divided by
        // the direction's length. With a length of 2 and a bias of 1e-4, tNear is 5e-5, which is
        // still 1e-4 away in space. A zero-length direction starts at 0.
        const float tNear = length > 0.0f ? bias / length : 0.0f;
        kivhost::render::RayHit hit =
            world.all.firstHit(origin, direction, tNear, std::numeric_limits<float>::infinity());
        hitPoints[i] = MFloatVector(0, 0, 0);
        hitFlags[i] = 0;
        // A miss keeps the zero point and flag 0.
        if (!hit.hit) continue;
        // The hit point on the triangle itself, more exact than origin + t * direction.
        const auto& g = world.geometry[hit.id];
        const std::uint32_t* t = &g.triangles[std::size_t(hit.triangle) * 3];
        double p[3];
        for (int c = 0; c < 3; ++c) {
            const double a = g.xyz[3 * t[0] + std::uint32_t(c)], b = g.xyz[3 * t[1] + std::uint32_t(c)],
                         e = g.xyz[3 * t[2] + std::uint32_t(c)];
            // Barycentric interpolation in double: p = a + u(b − a) + v(e − a). At u = v = 0 this
            // is the first corner.
            p[c] = a + double(hit.u) * (b - a) + double(hit.v) * (e - a);
        }
        double pc[3];
        // The world-space point goes back to camera space, the space the rays came in.
        apply(render->worldToEye, p, 1.0, pc);
        hitPoints[i] = MFloatVector(float(pc[0]), float(pc[1]), float(pc[2]));
        hitFlags[i] = 1;
    }
    return MStatus::kSuccess;
}
