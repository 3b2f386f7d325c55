#pragma once
// Neutral records of one solve request: the command's arguments and what the host adapter
// reads from the scene (materials, mesh polygons, lights). Nothing here knows the host; the
// script writer turns these records into command-script lines.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kiv::solve {

using Float3 = std::array<float, 3>;
using Float2 = std::array<float, 2>;

// The twelve positional arguments of the solve command, parsed.
struct SolveArguments {
    float interval = 0.0f;        // sample interval of ordinary surfaces
    float surveyInterval = 0.0f;  // sample interval of survey surfaces
    float convergence = 0.0f;
    int maxShootCount = 0;
    int directLightShoot = 0;
    int indirectLightShoot = 0;
    int hdriStack = 0;  // elevation bands minus one
    int hdriSlice = 0;  // samples in the horizon band
    char hdriUpAxis = 0;
    char hdriDirAxis = 0;
    char hdriSkylightType = 0;
    std::vector<std::string> displayNodes;  // float-texture nodes that receive the result
    // Display values the command always uses.
    float gamma = 2.5f;
    float referenceEnergy = 0.5f;
    std::int32_t autoReferenceEnergy = 1;
};

// Splits at every space; empty parts (from repeated, leading or trailing spaces) are dropped.
std::vector<std::string> splitAtSpaces(const std::string& text);

// One shading engine's material block.
struct MaterialRecord {
    std::string name;  // the shading engine's node name
    Float3 diffuse{0.5f, 0.5f, 0.5f};
    Float3 specular{0.0f, 0.0f, 0.0f};
    Float3 transparency{0.0f, 0.0f, 0.0f};
    Float3 emission{0.0f, 0.0f, 0.0f};  // exitance: energy leaving per unit area
    float reflectivity = 0.0f;
    float shininess = 0.0f;
    float refractionIndex = 0.0f;
};

// Flag and attribute name a polygon takes from its shading group.
struct SurfaceTag {
    int flags = 0;  // 64 for a survey surface
    std::string name;
};
inline constexpr int kSurveyFlag = 64;

// One mesh as the host holds it, in world space and the UI distance unit.
struct MeshRecord {
    struct Polygon {
        std::vector<int> vertices;  // position index per corner
        std::vector<int> normals;   // normal index per corner
        std::vector<int> uvs;       // texture-coordinate index per corner, -1 when unreadable
        int shaderIndex = -1;       // index into shaders, -1 when the face has no own group
    };
    std::string name;    // shape node name
    int visitIndex = 0;  // position of the node in the scene walk (the surface group id)
    std::vector<Float3> positions;
    std::vector<Float3> normals;
    std::vector<Float2> uvs;
    std::vector<Polygon> polygons;
    std::vector<SurfaceTag> shaders;  // per shading-group index of the mesh
    SurfaceTag initial;               // from the mesh's first renderable set
    bool useMinEdgeLength = false;
    double minEdgeLength = 0.0;
};

// A polygon the solver will not take (or did not take): shape node name and face index.
struct RejectedPolygon {
    std::string mesh;
    int index = 0;
    bool operator==(const RejectedPolygon&) const = default;
};

struct DirectionalLightRecord {
    Float3 energy{};  // intensity x colour
    Float3 direction{};
};
struct PointLightRecord {
    Float3 energy{};
    std::array<double, 3> position{};
};
struct SpotLightRecord {
    Float3 energy{};
    std::array<double, 3> position{};
    Float3 direction{};
    double coneAngle = 0.0;      // radians
    double penumbraAngle = 0.0;  // radians
};
// An area light: an emitting quad that receives nothing. Its corners are in world space and
// the UI unit, in the order whose winding faces the side the light shines to.
struct AreaLightRecord {
    std::string name;   // the material name of the quad
    Float3 exitance{};  // intensity x colour
    Float3 corners[4]{};
};
// A point light carrying an environment image.
struct HdriLightRecord {
    Float3 energy{1.0f, 1.0f, 1.0f};
    std::array<double, 3> position{};
    std::array<double, 16> matrix{};  // inverse world matrix, row by row
    std::string fileName;
};

// The energy of an environment light: white, scaled when scaling is on.
Float3 hdriEnergy(bool scalingOn, float scaleR, float scaleG, float scaleB);

}  // namespace kiv::solve
