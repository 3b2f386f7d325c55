// A helper plug-in for examples and tests that writes float textures as Radiance RGBE (.hdr)
// pictures:
//   kivSaveFloatTexture HANDLE PATH     the texture registered under HANDLE (the value of a
//                                       "floatTexture" attribute); the result is PATH;
//   kivSaveFloatTextures TEXT PREFIX    every texture named in the solve command's result TEXT
//                                       (the word after each "DoIt:"), as PREFIX0.hdr,
//                                       PREFIX1.hdr ...; the result is the paths written.
// Both fail (with an error message) when a texture is unknown or a file cannot be written.
#include <maya/MArgList.h>
#include <maya/MFnPlugin.h>
#include <maya/MPxCommand.h>

#include "engine/float_texture.h"
#include "engine/hdri.h"
#include "maya/common/texture_handles.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// Writes the texture of a handle; false with a message when that is not possible.
bool saveTexture(int handle, const std::string& path, std::string& error) {
    KivFloatTexture* texture = kiv::textures::lookupImage(handle);
    if (!texture || !texture->hasTexels()) {
        error = "no float texture with handle " + std::to_string(handle);
        return false;
    }
    if (!kiv::writeRgbeFile(path.c_str(), texture->data, texture->width, texture->height)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

class SaveFloatTexturesCmd : public MPxCommand {
  public:
    static void* creator() { return new SaveFloatTexturesCmd; }
    bool hasSyntax() const override { return false; }
    MStatus doIt(const MArgList& args) override {
        if (args.length() != 2) {
            displayError("usage: kivSaveFloatTextures TEXT PREFIX");
            return MS::kFailure;
        }
        std::istringstream words(args.asString(0).asChar());
        const std::string prefix = args.asString(1).asChar();
        std::string word, written, error;
        int count = 0;
        while (words >> word) {
            if (word != "DoIt:" || !(words >> word)) continue;
            const std::string path = prefix + std::to_string(count++) + ".hdr";
            if (!saveTexture(std::atoi(word.c_str()), path, error)) {
                displayError(MString(error.c_str()));
                return MS::kFailure;
            }
            written += (written.empty() ? "" : " ") + path;
        }
        if (count == 0) {
            displayError("kivSaveFloatTextures: the text names no float texture");
            return MS::kFailure;
        }
        setResult(MString(written.c_str()));
        return MS::kSuccess;
    }
};

class SaveFloatTextureCmd : public MPxCommand {
  public:
    static void* creator() { return new SaveFloatTextureCmd; }
    bool hasSyntax() const override { return false; }
    MStatus doIt(const MArgList& args) override {
        if (args.length() != 2) {
            displayError("usage: kivSaveFloatTexture HANDLE PATH");
            return MS::kFailure;
        }
        const MString path = args.asString(1);
        std::string error;
        if (!saveTexture(args.asInt(0), path.asChar(), error)) {
            displayError(MString(error.c_str()));
            return MS::kFailure;
        }
        setResult(path);
        return MS::kSuccess;
    }
};

}  // namespace

// kivhost finds the entry points by their plain names.
extern "C" MStatus initializePlugin(MObject obj) {
    MFnPlugin plugin(obj, "Tarsel, Inc.", "1.0", "Any");
    MStatus status = plugin.registerCommand("kivSaveFloatTexture", SaveFloatTextureCmd::creator);
    if (status) status = plugin.registerCommand("kivSaveFloatTextures", SaveFloatTexturesCmd::creator);
    if (!status) status.perror("registerCommand");
    return status;
}

extern "C" MStatus uninitializePlugin(MObject obj) {
    MFnPlugin plugin(obj);
    MStatus status = plugin.deregisterCommand("kivSaveFloatTexture");
    if (status) status = plugin.deregisterCommand("kivSaveFloatTextures");
    if (!status) status.perror("deregisterCommand");
    return status;
}
