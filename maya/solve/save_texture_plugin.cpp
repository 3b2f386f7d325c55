// A helper plug-in for examples and tests: the command `kivSaveFloatTexture HANDLE PATH` writes
// the float texture registered under HANDLE (the value of a "floatTexture" attribute) as a
// Radiance RGBE (.hdr) picture at PATH. Its result is PATH, or an "Error: " text.
#include <maya/MArgList.h>
#include <maya/MFnPlugin.h>
#include <maya/MPxCommand.h>

#include "engine/float_texture.h"
#include "engine/hdri.h"
#include "maya/common/texture_handles.h"

namespace {

class SaveFloatTextureCmd : public MPxCommand {
  public:
    static void* creator() { return new SaveFloatTextureCmd; }
    bool hasSyntax() const override { return false; }
    MStatus doIt(const MArgList& args) override {
        if (args.length() != 2) {
            setResult("Error: usage: kivSaveFloatTexture HANDLE PATH");
            return MS::kSuccess;
        }
        const int handle = args.asInt(0);
        const MString path = args.asString(1);
        KivFloatTexture* texture = kiv::textures::lookupImage(handle);
        if (!texture || !texture->hasTexels()) {
            setResult(MString("Error: no float texture with handle ") + handle);
            return MS::kSuccess;
        }
        if (!kiv::writeRgbeFile(path.asChar(), texture->data, texture->width, texture->height)) {
            setResult(MString("Error: cannot write ") + path);
            return MS::kSuccess;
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
    if (!status) status.perror("registerCommand");
    return status;
}

extern "C" MStatus uninitializePlugin(MObject obj) {
    MFnPlugin plugin(obj);
    MStatus status = plugin.deregisterCommand("kivSaveFloatTexture");
    if (!status) status.perror("deregisterCommand");
    return status;
}
