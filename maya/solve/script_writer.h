#pragma once
// Writes the command script that KivBatch executes: header and parameters, material blocks,
// one surface per polygon, light lines and the closing lines, each line in the solver's
// "Name code arguments" form. The stream is flushed after every block so that a solver
// started afterwards (or a reader after a crash) sees complete lines.
#include <cstdio>
#include <string>
#include <vector>

#include "maya/solve/solve_records.h"

namespace kiv::solve {

// Bits of the export status.
inline constexpr unsigned kWroteSurveyPolygon = 1u << 0;
inline constexpr unsigned kWroteHdriLight = 1u << 1;

// A written survey polygon: its centre and its normal (from the vertex normals, or from the
// winding when the mesh has none).
struct SurveyFace {
    Float3 centre{};
    Float3 normal{};
};

// What the export has collected so far.
struct ExportState {
    unsigned status = 0;
    int lightLines = 0;
    std::vector<RejectedPolygon> rejected;
    std::vector<SurveyFace> surveyFaces;
};

// True when there are survey faces and every one faces away from their common centre (a
// closed box whose faces point outward): light from outside then meets only their backs.
bool surveyFacesAllOutward(const std::vector<SurveyFace>& faces);

// One written polygon: the 38 numbers of its surface line and the lines before it.
struct PolygonRecord {
    SurfaceTag tag;
    int groupId = 0;
    bool hasNormals = false;
    bool hasUvs = false;
    int vertexCount = 3;
    float positions[4][3] = {};
    float normals[4][3] = {};
    float uvs[4][2] = {};
    double interval = 0.0;
};

class ScriptWriter {
  public:
    // Writes to an open stream; the writer does not own it.
    explicit ScriptWriter(std::FILE* out) : out_(out) {}

    void header(const SolveArguments& args);
    void surfaceStack();
    void material(const MaterialRecord& m);
    // Ends the material registry: surfaces find their material by name only among ended ones.
    void endMaterials();
    void polygon(const PolygonRecord& p);
    void endSurfaces();
    void directionalLight(const DirectionalLightRecord& light, ExportState& state);
    void pointLight(const PointLightRecord& light, ExportState& state);
    void spotLight(const SpotLightRecord& light, ExportState& state);
    // An area light's material (before the materials end) and its quad (among the surfaces,
    // after every mesh, in the group `groupId` that no mesh uses); the quad counts as a light.
    void areaLightMaterial(const AreaLightRecord& light);
    void areaLight(const AreaLightRecord& light, double interval, int groupId, ExportState& state);
    void hdriLight(const HdriLightRecord& light, const SolveArguments& args, ExportState& state);
    void instanceCounts();
    // With objects and lights: the lines that prepare the solution in `rootDir`.
    void solveTail(const ExportState& state, const std::string& rootDir);
    // Without objects or lights: the lines that end the scene's registries.
    void emptyTail(const ExportState& state);
    // True once a write to the stream failed.
    bool failed() const { return std::ferror(out_) != 0; }

  private:
    std::FILE* out_;
};

// Writes every triangle and quad of a mesh; other polygons go to state.rejected. Returns the
// number of polygons written.
int writeMeshPolygons(ScriptWriter& writer, const MeshRecord& mesh, const SolveArguments& args,
                      ExportState& state);

}  // namespace kiv::solve
