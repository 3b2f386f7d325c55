/*
 * Keeps one Embree scene of triangle meshes and answers nearest-hit and any-hit ray queries
 * against it. addMesh drops triangles with out-of-range indices, copies the rest into Embree
 * buffers, attaches the geometry and records which caller id belongs to each Embree geometry id.
 * Any change marks the scene dirty, and each query first commits it under a lock, so meshes can be
 * added in any order before the first query. A single lazily created device is shared by every
 * caster.
 */
#include "render/ray_caster.h"

#include <embree3/rtcore.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>

namespace kivhost::render {

namespace {

// Registered on the device as its error callback; a null message is printed as an empty string.
void reportError(void*, RTCError code, const char* text)
{
    std::fprintf(stderr, "// Error: ray casting: %s (%d)\n", text ? text : "", int(code));
}

// One device for the process; the stand-in renders on the calling thread.
RTCDevice device()
{
    // The static initializer runs once. If device creation fails, dev stays null, reset then
    // leaves the scene null, and every addMesh and query does nothing.
    static RTCDevice dev = [] {
        RTCDevice d = rtcNewDevice("threads=1");
        if (d) rtcSetDeviceErrorFunction(d, reportError, nullptr);
        return d;
    }();
    return dev;
}

bool finite3(const float v[3])
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// Origin and direction must be finite and the direction non-zero; tNear and tFar only need to be
// non-NaN and ordered, so tFar = +infinity passes.
bool validRay(const float o[3], const float d[3], float tNear, float tFar)
{
    return finite3(o) && finite3(d) && (d[0] != 0.0f || d[1] != 0.0f || d[2] != 0.0f) &&
           !std::isnan(tNear) && !std::isnan(tFar) && tNear <= tFar;
}

}  // namespace

struct RayCaster::Impl {
    RTCScene scene = nullptr;
    bool dirty = true;
    // Indexed by Embree geometry id and holding the caller's id; gaps left by resize hold 0.
    std::vector<unsigned> ids;  // per Embree geometry id
    // Serializes the commit, because the const queries call commitIfNeeded and may run at the same
    // time.
    std::mutex commitLock;

    ~Impl()
    {
        if (scene) rtcReleaseScene(scene);
    }
    // Releases the old scene before making a new one, so clear drops every mesh and caller id at
    // once.
    void reset()
    {
        if (scene) rtcReleaseScene(scene);
        scene = device() ? rtcNewScene(device()) : nullptr;
        ids.clear();
        dirty = true;
    }
};

RayCaster::RayCaster() : impl_(std::make_unique<Impl>()) { impl_->reset(); }
RayCaster::~RayCaster() = default;

void RayCaster::clear() { impl_->reset(); }
// Reports whether any mesh was attached, not whether a scene exists.
bool RayCaster::empty() const { return impl_->ids.empty(); }

void RayCaster::addMesh(unsigned id, const std::vector<float>& xyz,
                        const std::vector<std::uint32_t>& triangles)
{
    if (!impl_->scene) return;
    // Rounds down, so trailing floats are ignored: 10 floats give 3 vertices.
    const std::size_t vertexCount = xyz.size() / 3;
    std::vector<std::uint32_t> kept;
    kept.reserve(triangles.size());
    // An incomplete last triple is ignored: 7 indices give two triangles.
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        // Each index is checked against vertexCount, so Embree never reads past the vertex buffer.
        if (triangles[t] >= vertexCount || triangles[t + 1] >= vertexCount ||
            triangles[t + 2] >= vertexCount)
            continue;
        kept.insert(kept.end(), {triangles[t], triangles[t + 1], triangles[t + 2]});
    }
    if (kept.empty()) return;

    RTCGeometry geom = rtcNewGeometry(device(), RTC_GEOMETRY_TYPE_TRIANGLE);
    auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0,
                                                          RTC_FORMAT_FLOAT3, 3 * sizeof(float),
                                                          vertexCount));
    auto* idx = static_cast<std::uint32_t*>(rtcSetNewGeometryBuffer(
        geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(std::uint32_t), kept.size() / 3));
    // If either buffer could not be made, the geometry is released and nothing is attached.
    if (!v || !idx) {
        rtcReleaseGeometry(geom);
        return;
    }
    std::copy(xyz.begin(), xyz.begin() + std::ptrdiff_t(vertexCount * 3), v);
    std::copy(kept.begin(), kept.end(), idx);
    rtcCommitGeometry(geom);
    // Attaching gives the scene its own reference, so releasing the handle right after leaves the
    // geometry owned by the scene.
    unsigned geomId = rtcAttachGeometry(impl_->scene, geom);
    rtcReleaseGeometry(geom);
    if (impl_->ids.size() <= geomId) impl_->ids.resize(geomId + 1);
    impl_->ids[geomId] = id;
    // The next query commits the scene again.
    impl_->dirty = true;
}

void RayCaster::commitIfNeeded() const
{
    std::lock_guard<std::mutex> lock(impl_->commitLock);
    if (impl_->dirty && impl_->scene) {
        rtcCommitScene(impl_->scene);
        impl_->dirty = false;
    }
}

RayHit RayCaster::firstHit(const float origin[3], const float direction[3], float tNear,
                           float tFar) const
{
    RayHit result;
    // Empty scenes and invalid rays return the default result, with hit false.
    if (!impl_->scene || impl_->ids.empty() || !validRay(origin, direction, tNear, tFar))
        return result;
    commitIfNeeded();
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rh{};
    rh.ray.org_x = origin[0];
    rh.ray.org_y = origin[1];
    rh.ray.org_z = origin[2];
    rh.ray.dir_x = direction[0];
    rh.ray.dir_y = direction[1];
    rh.ray.dir_z = direction[2];
    // A negative tNear is raised to 0: tNear = -5 starts the search at the origin.
    rh.ray.tnear = tNear < 0.0f ? 0.0f : tNear;
    rh.ray.tfar = tFar;
    rh.ray.mask = 0xFFFFFFFFu;
    // Preset to invalid, so a miss leaves geomID unchanged and is recognized below.
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(impl_->scene, &context, &rh);
    // A geometry id with no recorded caller id is treated as a miss.
    if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID || rh.hit.geomID >= impl_->ids.size())
        return result;
    result.hit = true;
    // Embree shortens tfar to the hit, so t is the hit distance in units of the direction's
    // length.
    result.t = rh.ray.tfar;
    result.id = impl_->ids[rh.hit.geomID];
    // primID counts only the triangles addMesh kept, so when triangles were dropped, the indices
    // of the later ones shift down.
    result.triangle = rh.hit.primID;
    result.u = rh.hit.u;
    result.v = rh.hit.v;
    return result;
}

bool RayCaster::occluded(const float origin[3], const float direction[3], float tNear,
                         float tFar) const
{
    // Empty scenes and invalid rays report not occluded.
    if (!impl_->scene || impl_->ids.empty() || !validRay(origin, direction, tNear, tFar))
        return false;
    commitIfNeeded();
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRay ray{};
    ray.org_x = origin[0];
    ray.org_y = origin[1];
    ray.org_z = origin[2];
    ray.dir_x = direction[0];
    ray.dir_y = direction[1];
    ray.dir_z = direction[2];
    ray.tnear = tNear < 0.0f ? 0.0f : tNear;
    ray.tfar = tFar;
    ray.mask = 0xFFFFFFFFu;
    rtcOccluded1(impl_->scene, &context, &ray);
    // Embree marks an occluded ray by setting tfar to minus infinity.
    return ray.tfar == -std::numeric_limits<float>::infinity();
}

}  // namespace kivhost::render
