#pragma once
// The scene as the renderer sees it: every visible mesh and NURBS surface as world-space
// triangles in a ray caster, the lights, and the renders in progress that shading nodes may
// cast rays into (through MRenderUtil).
#include <maya/MMatrix.h>

#include <string>
#include <vector>

#include "core/scene.h"
#include "render/ray_caster.h"

namespace kivhost::render {

struct GeometryInstance {
    Node* shape = nullptr;
    int instance = 0;  // index of the path among the shape's paths
    MMatrix world;
    bool nurbs = false;
    std::vector<float> xyz;  // world positions, three floats per vertex
    std::vector<std::uint32_t> triangles;
    std::vector<int> triangleFace;     // mesh face of each triangle
    std::vector<int> triangleCorners;  // face-vertex index of each triangle corner (meshes)
    std::vector<float> params;         // surface parameters per vertex (NURBS), normalised to 0..1
};

struct LightInstance {
    enum class Kind { Directional, Point, Spot, Ambient };
    Kind kind = Kind::Directional;
    Node* shape = nullptr;
    double position[3] = {0, 0, 0};
    double axis[3] = {0, 0, -1};  // where the light points, world space, unit
    double color[3] = {1, 1, 1};  // colour times intensity
    int decayRate = 0;
    double coneAngle = 0.0, penumbraAngle = 0.0;
    double ambientShade = 0.0;
    bool castsShadows = false;  // "useRayTraceShadows" or "useDepthMapShadows" is on
};

class RenderWorld {
  public:
    // Collects the visible geometry and lights of the current scene.
    void build();

    RayCaster all;      // every visible surface
    RayCaster shadows;  // the visible surfaces that cast shadows
    std::vector<GeometryInstance> geometry;  // by ray caster id
    std::vector<LightInstance> lights;
    double diagonal = 0.0;  // of the box around all geometry

    // Distance rays start from a surface, so that they do not find the surface they leave.
    float bias() const;
};

// A render in progress, for shading nodes that cast rays: the scene and the camera.
struct ActiveRender {
    const RenderWorld* world = nullptr;
    MMatrix eyeToWorld, worldToEye;
};
// Tokens are positive and never reused within a process.
int beginRender(const ActiveRender& render);
void endRender(int token);
// The render with this token, or null.
const ActiveRender* findRender(int token);

// Whether a DAG path is shown: every node on it visible and none an intermediate object.
bool pathVisible(const std::vector<Node*>& path);

}  // namespace kivhost::render
