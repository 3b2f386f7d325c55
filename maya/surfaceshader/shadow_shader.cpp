#include "maya/surfaceshader/shadow_shader.h"

#include <algorithm>
#include <cmath>

namespace kiv::surfaceshader {

namespace {

// Tolerances of the on-caster test: the box is widened by kBoxSlack on every side, and a point
// closer than kOnSurface to a caster's surface lies on it.
constexpr float kBoxSlack = 0.00001f;
constexpr double kOnSurface = 0.00001;
// Below this |1 - |N . reference|| the normal is taken as parallel to the reference direction.
constexpr float kParallel = 0.0001f;
// Widths beyond this are clamped so that the grid stays a sane number of rays.
constexpr int kMaxSamplingWidth = 256;

Vec3 add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 scale(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Unit vector; a zero vector stays zero (as the host's vectors behave).
Vec3 normal(const Vec3& a)
{
    float len = std::sqrt(dot(a, a));
    return len > 0.0f ? Vec3{a.x / len, a.y / len, a.z / len} : a;
}

bool inBox(const Vec3& p, const Box& b)
{
    return p.x >= b.min.x - kBoxSlack && p.x <= b.max.x + kBoxSlack &&
           p.y >= b.min.y - kBoxSlack && p.y <= b.max.y + kBoxSlack &&
           p.z >= b.min.z - kBoxSlack && p.z <= b.max.z + kBoxSlack;
}

// Whether a shadowing light is blocked: the centre ray alone first; when it hit nothing, the
// other rays in box mode, and only if one of them lands in a box, all of them in the chosen mode.
bool lightBlocked(const ShaderInputs& in, const LightSample& light, const std::vector<Vec3>& grid,
                  const std::vector<ShadowCaster>& casters, ShadowScene& scene)
{
    std::vector<Vec3> directions(grid.size(), light.direction);
    std::vector<Vec3> hits;
    std::vector<int> flags;
    scene.castRays(grid, directions, hits, flags);
    const std::size_t n = std::min({grid.size(), hits.size(), flags.size()});
    const std::size_t centre = static_cast<std::size_t>(centreSample(static_cast<int>(grid.size())));
    std::vector<Vec3> world(n);
    for (std::size_t i = 0; i < n; ++i) world[i] = transformPoint(hits[i], in.matrixEyeToWorld);

    const bool boxOnly = in.boundingBoxIntersection;
    if (centre < n && flags[centre] != 0) return onCaster(world[centre], casters, boxOnly, scene);

    bool anyInBox = false;
    for (std::size_t i = 0; i < n && !anyInBox; ++i)
        if (i != centre && flags[i] != 0) anyInBox = onCaster(world[i], casters, true, scene);
    if (!anyInBox) return false;
    if (boxOnly) return true;
    for (std::size_t i = 0; i < n; ++i)
        if (i != centre && flags[i] != 0 && onCaster(world[i], casters, false, scene)) return true;
    return false;
}

}  // namespace

Vec3 transformVector(const Vec3& v, const Mat4& m)
{
    const auto& a = m.m;
    return {v.x * a[0][0] + v.y * a[1][0] + v.z * a[2][0],
            v.x * a[0][1] + v.y * a[1][1] + v.z * a[2][1],
            v.x * a[0][2] + v.y * a[1][2] + v.z * a[2][2]};
}

Vec3 transformPoint(const Vec3& p, const Mat4& m)
{
    Vec3 r = transformVector(p, m);
    return {r.x + m.m[3][0], r.y + m.m[3][1], r.z + m.m[3][2]};
}

int centreSample(int sampleCount) { return sampleCount / 2; }

std::vector<Vec3> sampleGrid(const ShaderInputs& in)
{
    const Vec3& p = in.pointCamera;
    const float r = in.samplingRate;
    if (in.samplingWidth <= 0 || r == 0.0f || !std::isfinite(r)) return {p};
    const int w = std::min(in.samplingWidth, kMaxSamplingWidth);

    const Vec3& n = in.normalCamera;
    Vec3 reference = normal(transformVector(
        normal(transformVector(normal(in.axesVector), in.matrixObjectToWorld)), in.matrixWorldToEye));
    // The frame needs a reference that is not along the normal: fall back to the direction from
    // the shaded point to the object's origin.
    if (!(std::fabs(1.0f - std::fabs(dot(n, reference))) > kParallel)) {
        Vec3 origin = transformPoint(transformPoint(Vec3{}, in.matrixObjectToWorld), in.matrixWorldToEye);
        reference = normal(sub(origin, p));
    }
    const Vec3 u = normal(cross(n, reference));
    const Vec3 v = normal(cross(n, u));

    const int side = 2 * w + 1;
    std::vector<Vec3> grid;
    grid.reserve(static_cast<std::size_t>(side) * side);
    for (int j = 0; j < side; ++j)
        for (int k = 0; k < side; ++k)
            grid.push_back(add(add(p, scale(v, r * float(j - w))), scale(u, r * float(k - w))));
    // The centre sample is P itself, exactly.
    grid[static_cast<std::size_t>(centreSample(side * side))] = p;
    return grid;
}

bool onCaster(const Vec3& world, const std::vector<ShadowCaster>& casters, bool boxOnly,
              ShadowScene& scene)
{
    for (const ShadowCaster& c : casters) {
        if (!inBox(world, c.box)) continue;
        if (boxOnly) return true;
        WorldPoint p{world.x, world.y, world.z}, q;
        if (!scene.closestPoint(c, p, q)) continue;
        double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
        if (std::sqrt(dx * dx + dy * dy + dz * dz) < kOnSurface) return true;
    }
    return false;
}

Vec3 computeOutColor(const ShaderInputs& in, ShadowScene* scene, ShadowCounters* counters)
{
    ShadowCounters local;
    const int lightCount = static_cast<int>(in.lights.size());
    local.lightCount = lightCount;

    bool someLightShadows = false;
    float allFractions = 0.0f;
    for (const LightSample& l : in.lights) {
        allFractions += l.shadowFraction;
        if (l.shadowFraction > 0.0f) someLightShadows = true;
    }

    float sum = allFractions;
    if (in.specialCastShadow && someLightShadows) {
        sum = 0.0f;
        std::vector<ShadowCaster> casters;
        if (scene) casters = scene->casters();
        local.casterCount = static_cast<int>(casters.size());
        if (!casters.empty()) {
            const std::vector<Vec3> grid = sampleGrid(in);
            local.samplesPerLight = static_cast<int>(grid.size());
            for (const LightSample& l : in.lights) {
                if (!(l.shadowFraction > 0.0f)) continue;
                local.totalSamples += local.samplesPerLight;
                if (lightBlocked(in, l, grid, casters, *scene)) sum += l.shadowFraction;
            }
        }
    }

    // No lights gives 0 / 0: a value that is not a number counts as no shadow.
    float t = sum / static_cast<float>(lightCount);
    if (std::isnan(t)) t = 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);

    if (counters) *counters = local;
    // The input colour (baked light) is shown in the surface's colour, "InputColorIntensity";
    // its default of white leaves the input as it is.
    return {(1.0f - t * in.shadowIntensity.x) * (in.inputColor.x * in.inputColorIntensity.x),
            (1.0f - t * in.shadowIntensity.y) * (in.inputColor.y * in.inputColorIntensity.y),
            (1.0f - t * in.shadowIntensity.z) * (in.inputColor.z * in.inputColorIntensity.z)};
}

}  // namespace kiv::surfaceshader
