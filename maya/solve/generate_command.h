#pragma once
// The solve command: exports the host scene as a command script, runs KivBatch on it and
// brings the result back as float textures, a UV set per mesh and node connections.
#include <maya/MArgList.h>
#include <maya/MDagPath.h>
#include <maya/MPxCommand.h>
#include <maya/MStatus.h>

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
    void writeMaterials(kiv::solve::ScriptWriter& writer);
    void writeMeshes(kiv::solve::ScriptWriter& writer);
    void writeLights(kiv::solve::ScriptWriter& writer);
    kiv::solve::Float3 diffuseColor(const MObject& shadingEngine);
    // Runs the solver and imports its result; returns the command result text.
    std::string solveAndImport();
    std::string fail(const std::string& message);

    kiv::solve::SolveArguments args_;
    kiv::solve::ExportState state_;
    std::vector<MDagPath> exportedMeshes_;
    kiv::solve::TextureColorCache textureColors_;
    std::string scriptPath_;
    std::string resultPath_;
};
