#pragma once
// The shadow shader's logic without the host: the shadow term from the light data, the sample
// grid around the shaded point and the ray-cast shadow test against the scene's shadow casters.
// The host adapter reads the node's inputs into ShaderInputs and gives the ray casting and the
// caster queries through ShadowScene, so tests can drive every path with a fake scene.
#include <array>
#include <vector>

namespace kiv::surfaceshader {

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// A 4x4 float matrix applied to row vectors (point * matrix), translation in the last row.
struct Mat4 {
    std::array<std::array<float, 4>, 4> m{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
};

Vec3 transformVector(const Vec3& v, const Mat4& m);  // rotation part only
Vec3 transformPoint(const Vec3& p, const Mat4& m);   // rotation part, then translation

// One element of the light data array as the shader uses it.
struct LightSample {
    Vec3 direction;  // toward the light, camera space
    float shadowFraction = 0.0f;
};

struct ShaderInputs {
    Vec3 pointCamera{1, 1, 1};
    Vec3 normalCamera{0, 1, 0};
    Vec3 axesVector{0, 1, 0};
    Mat4 matrixEyeToWorld, matrixWorldToEye, matrixObjectToWorld;
    Vec3 inputColor{0, 0, 0};
    Vec3 inputColorIntensity{1, 1, 1};  // the surface's own colour, multiplying the input colour
    Vec3 shadowIntensity{1, 1, 1};
    int samplingWidth = 4;
    float samplingRate = 0.001f;
    bool specialCastShadow = false;
    bool boundingBoxIntersection = true;
    std::vector<LightSample> lights;
};

// World-space axis-aligned box of a shadow caster.
struct Box {
    Vec3 min, max;
};

enum class CasterKind { Mesh, NurbsSurface };

struct ShadowCaster {
    Box box;
    CasterKind kind = CasterKind::Mesh;
    int object = 0;  // the adapter's own reference to the shape (for closestPoint)
};

struct WorldPoint {
    double x = 0.0, y = 0.0, z = 0.0;
};

// What the ray-cast test needs from the scene.
class ShadowScene {
  public:
    virtual ~ShadowScene() = default;
    // The shadow casters; asked at most once per compute, and only when the test runs.
    virtual std::vector<ShadowCaster> casters() = 0;
    // One ray per origin, camera space in and out; flags[i] is 1 when ray i hit something.
    virtual void castRays(const std::vector<Vec3>& origins, const std::vector<Vec3>& directions,
                          std::vector<Vec3>& hitPoints, std::vector<int>& hitFlags) = 0;
    // The caster's surface point closest to a world point; false when it cannot be found.
    virtual bool closestPoint(const ShadowCaster& caster, const WorldPoint& p,
                              WorldPoint& closest) = 0;
};

// Values of one compute, for the log and for tests; each compute starts them at zero.
struct ShadowCounters {
    int samplesPerLight = 0;
    int totalSamples = 0;
    int casterCount = 0;
    int lightCount = 0;
};

// Sample points around P, numbered j * (2w + 1) + k; the centre one equals P. Width or rate
// zero (or negative, or a rate that is not a number) gives the single point P.
std::vector<Vec3> sampleGrid(const ShaderInputs& in);
int centreSample(int sampleCount);

// Whether a world point lies on one of the casters (box stage, then the exact stage unless
// boxOnly).
bool onCaster(const Vec3& world, const std::vector<ShadowCaster>& casters, bool boxOnly,
              ShadowScene& scene);

// outColor of the shader. scene may be null when no ray casting is available (then no light
// is found blocked by the ray-cast test).
Vec3 computeOutColor(const ShaderInputs& in, ShadowScene* scene, ShadowCounters* counters = nullptr);

}  // namespace kiv::surfaceshader
