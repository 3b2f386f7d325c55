#pragma once
// The solve command: exports the host scene as a command script, runs KivBatch on it and
// brings the result back as float textures, a UV set per mesh and node connections.
#include <maya/MArgList.h>
#include <maya/MDagPath.h>
#include <maya/MPlug.h>
#include <maya/MPxCommand.h>
#include <maya/MStatus.h>

#include <optional>
#include <string>
#include <vector>

#include "maya/solve/script_writer.h"
#include "maya/solve/texture_colors.h"

class GenerateFloatTextureCmd : public MPxCommand {
  public:
    static void* creator();
    MStatus doIt(const MArgList& args) override;
    bool isUndoable() const override { return false; }
    bool hasSyntax() const override { return false; }

  private:
    // What the solver reported of its indirect phase.
    struct SolveOutcome {
        bool known = false;
        int indirectShots = 0;
        float convergence = 0.0f;
        float target = 0.0f;
        int limit = 0;
    };

    // Reads and checks the twelve arguments; false with the reason when one is out of range.
    bool parseArguments(const MArgList& args, std::string& why);
    // Sets the result text, shows why and returns a failure status.
    MStatus refuse(const std::string& result, const std::string& why);
    void writeMaterials(kiv::solve::ScriptWriter& writer);
    void writeMeshes(kiv::solve::ScriptWriter& writer);
    void writeLights(kiv::solve::ScriptWriter& writer);
    // The area lights the solve takes (visible, emitting diffuse light), as emitting quads.
    void collectAreaLights();
    kiv::solve::Float3 diffuseColor(const MObject& shadingEngine);
    std::optional<kiv::solve::Float3> fileColor(const MPlug& plug);
    // Runs the solver and imports its result; returns the command result text. `failure`
    // says why when the solve did not deliver.
    std::string solveAndImport(std::string& failure);
    void onSolverLine(const std::string& line);
    // Removes the solve's folder with everything in it.
    void cleanUp();

    kiv::solve::SolveArguments args_;
    SolveOutcome outcome_;
    std::string rootDir_;
    std::string scratchDir_;
    bool madeDataDir_ = false;
    kiv::solve::ExportState state_;
    std::vector<MDagPath> exportedMeshes_;
    std::vector<kiv::solve::AreaLightRecord> areaLights_;
    int areaLightGroup_ = 0;  // the surface group of the area lights' quads
    kiv::solve::TextureColorCache textureColors_;
    std::string scriptPath_;
    std::string resultPath_;
};

// VOR_solvedExposure NODE: the mean energy of the lit texels of the solved float texture that
// the VOR_floatTexture node holds (the solve's empty atlas texels left out), for an automatic
// exposure of the result.
class SolvedExposureCmd : public MPxCommand {
  public:
    static void* creator();
    MStatus doIt(const MArgList& args) override;
    bool isUndoable() const override { return false; }
    bool hasSyntax() const override { return false; }
};

// VOR_solvedColor GROUP: the diffuse colour (three numbers) the last solve took for the shading
// group, so that a display of the result keeps the colour the light was solved with.
class SolvedColorCmd : public MPxCommand {
  public:
    static void* creator();
    MStatus doIt(const MArgList& args) override;
    bool isUndoable() const override { return false; }
    bool hasSyntax() const override { return false; }
};
