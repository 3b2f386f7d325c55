// VOR_hostNodes: the node types our plug-ins read but do not define, the least of each that
// the plug-ins use.
//
// - VOR_floatTexture: an image handle ("floatTexture", a handle of the process-wide image
//   table), the texture coordinate input "uvCoord" ("uCoord", "vCoord") and "outColor", the
//   image looked up bilinearly at uvCoord. v runs up the image: row 0 is at v = 1, as the
//   viewport shader maps the image.
// - VOR_hdriTexture: "fileTextureName" names a Radiance RGBE file; "hdriTexture" is the handle
//   of the image read from it (0 when the name is empty or the file unreadable). "ScalingOn "
//   (with its trailing space, the name the solve command looks up) and "ScaleR/G/B" scale the
//   image's energy; "uvCoord" and "outColor" as for the float texture.
// - VOR_energyShader: "InputEnergy" and "DiffuseColor" colours, the tone-curve settings
//   "useHDRShopToneCurve", "toneCurveFileName", "exposureValue", and "outColor" =
//   InputEnergy x DiffuseColor.
// - VOR_surveyShader: the colour "Intensity" and "outColor" = Intensity.
#include <fstream>
#include <memory>

#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>
#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnPlugin.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MGlobal.h>
#include <maya/MPlug.h>
#include <maya/MPxNode.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

#include "engine/float_texture.h"
#include "engine/hdri.h"
#include "maya/common/texture_handles.h"

namespace {

// A colour made of three float children named longName + "R", "G", "B".
MObject makeColor(const char* longName, const char* shortName, float d, MObject* children = nullptr) {
    // Each child is a float defaulting to d and named longName plus R, G or B; e.g.
    // makeColor("Scale", "scl", 1.0f) gives ScaleR, ScaleG and ScaleB, all 1.
    MFnNumericAttribute n;
    MString l(longName), s(shortName);
    MObject r = n.create(l + "R", s + "r", MFnNumericData::kFloat, d);
    MObject g = n.create(l + "G", s + "g", MFnNumericData::kFloat, d);
    MObject b = n.create(l + "B", s + "b", MFnNumericData::kFloat, d);
    // The compound made from the three children is the attribute n now refers to, so
    // setUsedAsColor marks the compound, not a child.
    MObject color = n.create(l, s, r, g, b);
    n.setUsedAsColor(true);
    // When given, children must have room for three objects; they receive r, g and b in that
    // order.
    if (children) {
        children[0] = r;
        children[1] = g;
        children[2] = b;
    }
    return color;
}

// An output colour, black by default, neither writable nor stored, since compute rewrites it from
// the inputs.
MObject makeOutput(const char* longName, const char* shortName) {
    MObject color = makeColor(longName, shortName, 0.0f);
    MFnNumericAttribute n(color);
    n.setWritable(false);
    n.setStorable(false);
    return color;
}

// A string attribute whose default value is a freshly created string data object.
MObject makeString(const char* longName, const char* shortName) {
    MFnTypedAttribute t;
    MFnStringData data;
    return t.create(longName, shortName, MFnData::kString, data.create(""));
}

// Matches the attribute's own plug or any child of it, so compute also answers a request for one
// channel: a plug for outColorG has outColor as its parent and passes.
bool isPlugOf(const MPlug& plug, const MObject& attribute) {
    if (plug.attribute() == attribute) return true;
    return plug.isChild() && plug.parent().attribute() == attribute;
}

// Bilinear lookup of an image at (u, v), v running up the image; black without an image.
void lookUp(KivFloatTexture* image, float u, float v, float out[3]) {
    // Black is written first so that every early return leaves a defined colour.
    out[0] = out[1] = out[2] = 0.0f;
    if (!image || !image->hasTexels()) return;
    KivColor c{};
    // The image is asked for 1 - v, so v = 0.25 is read at 0.75.
    image->GetColor(u, 1.0f - v, c, 1, KivFilterFunc::kNone, 0);
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
}

// ------------------------------------------------------------------------------------------

class VorFloatTexture : public MPxNode {
  public:
    static MTypeId id;
    static MObject floatTexture, fileTextureName, uCoord, vCoord, uvCoord, outColor;

    static void* creator() { return new VorFloatTexture; }
    static MStatus initialize() {
        MFnNumericAttribute n;
        // The image handle is an input number, neither keyable nor stored, because handles index a
        // table that lasts only for the process.
        floatTexture = n.create("floatTexture", "ftx", MFnNumericData::kLong, 0);
        n.setKeyable(false);
        n.setStorable(false);
        fileTextureName = makeString("fileTextureName", "ftn");
        uCoord = n.create("uCoord", "u", MFnNumericData::kFloat, 0.0);
        vCoord = n.create("vCoord", "v", MFnNumericData::kFloat, 0.0);
        // uvCoord is the compound of uCoord and vCoord; compute reads both at once as a float2.
        uvCoord = n.create("uvCoord", "uv", uCoord, vCoord);
        outColor = makeOutput("outColor", "oc");
        // Only top-level attributes are added; uCoord and vCoord come in with uvCoord.
        for (MObject* a : {&floatTexture, &fileTextureName, &uvCoord, &outColor}) addAttribute(*a);
        // The children are listed as well, so a change to uCoord alone dirties outColor.
        for (MObject* a : {&floatTexture, &uvCoord, &uCoord, &vCoord}) attributeAffects(*a, outColor);
        return MS::kSuccess;
    }

    MStatus compute(const MPlug& plug, MDataBlock& data) override {
        // Any plug other than outColor or one of its channels is refused with kUnknownParameter,
        // telling the host this node does not compute it.
        if (!isPlugOf(plug, outColor)) return MS::kUnknownParameter;
        int handle = data.inputValue(floatTexture).asInt();
        MDataHandle uvHandle = data.inputValue(uvCoord);
        const float2& uv = uvHandle.asFloat2();
        float c[3];
        // lookUp gives black when lookupImage returns no image for the handle.
        lookUp(kiv::textures::lookupImage(handle), uv[0], uv[1], c);
        MDataHandle out = data.outputValue(outColor);
        out.set3Float(c[0], c[1], c[2]);
        // setClean marks the output valid, so the host does not ask for it again until an input it
        // depends on changes.
        out.setClean();
        return MS::kSuccess;
    }
};
MTypeId VorFloatTexture::id(0x99F01);
MObject VorFloatTexture::floatTexture, VorFloatTexture::fileTextureName, VorFloatTexture::uCoord,
    VorFloatTexture::vCoord, VorFloatTexture::uvCoord, VorFloatTexture::outColor;

// ------------------------------------------------------------------------------------------

class VorHdriTexture : public MPxNode {
  public:
    static MTypeId id;
    static MObject hdriTexture, fileTextureName, scalingOn, scale, uCoord, vCoord, uvCoord,
        outColor;

    // drop releases the table entry made by load before freeing the image that entry was
    // registered with.
    ~VorHdriTexture() override { drop(); }

    static void* creator() { return new VorHdriTexture; }
    static MStatus initialize() {
        MFnNumericAttribute n;
        // hdriTexture is an output, neither writable nor stored, computed from fileTextureName.
        hdriTexture = n.create("hdriTexture", "htx", MFnNumericData::kLong, 0);
        n.setWritable(false);
        n.setStorable(false);
        fileTextureName = makeString("fileTextureName", "ftn");
        scalingOn = n.create("ScalingOn ", "scon", MFnNumericData::kLong, 0);
        scale = makeColor("Scale", "scl", 1.0f);
        uCoord = n.create("uCoord", "u", MFnNumericData::kFloat, 0.0);
        vCoord = n.create("vCoord", "v", MFnNumericData::kFloat, 0.0);
        uvCoord = n.create("uvCoord", "uv", uCoord, vCoord);
        outColor = makeOutput("outColor", "oc");
        for (MObject* a : {&hdriTexture, &fileTextureName, &scalingOn, &scale, &uvCoord, &outColor})
            addAttribute(*a);
        // A new file name dirties the handle, so readers of hdriTexture get the handle of the new
        // image.
        attributeAffects(fileTextureName, hdriTexture);
        // scalingOn and scale are not listed here: compute never reads them, so changing them
        // dirties nothing.
        for (MObject* a : {&fileTextureName, &uvCoord, &uCoord, &vCoord})
            attributeAffects(*a, outColor);
        return MS::kSuccess;
    }

    MStatus compute(const MPlug& plug, MDataBlock& data) override {
        // wantHandle picks which of the two outputs is being computed; any other plug is refused.
        bool wantHandle = isPlugOf(plug, hdriTexture);
        if (!wantHandle && !isPlugOf(plug, outColor)) return MS::kUnknownParameter;
        MDataHandle nameHandle = data.inputValue(fileTextureName);
        // Both outputs load first, whichever is pulled first; load returns at once when the name
        // has not changed.
        load(nameHandle.asString());
        if (wantHandle) {
            MDataHandle out = data.outputValue(hdriTexture);
            // The handle is stored as the int value of the kLong attribute; it is 0 when no image
            // was read.
            out.set(static_cast<int>(handle_));
            out.setClean();
            return MS::kSuccess;
        }
        MDataHandle uvHandle = data.inputValue(uvCoord);
        const float2& uv = uvHandle.asFloat2();
        float c[3];
        // The colour comes from the node's own image rather than through the table.
        lookUp(image_.get(), uv[0], uv[1], c);
        MDataHandle out = data.outputValue(outColor);
        out.set3Float(c[0], c[1], c[2]);
        out.setClean();
        return MS::kSuccess;
    }

  private:
    // The image read from fileTextureName, owned by the node; null when none was read.
    std::unique_ptr<KivHDRI> image_;
    // The table handle registered for image_; 0 means none is registered.
    kiv::textures::Handle handle_ = 0;
    // The last name load tried, readable or not, so an unreadable file warns once per name change
    // rather than on every compute.
    MString loadedName_;
    // False until the first load, so the first call always runs, whatever loadedName_ starts as.
    bool loaded_ = false;

    // Returns the node to having no image: releases the handle if there is one, then frees the
    // image.
    void drop() {
        if (handle_) kiv::textures::releaseImage(handle_);
        handle_ = 0;
        image_.reset();
    }

    // Reads the named file once; a new name replaces the image and its handle.
    void load(const MString& name) {
        if (loaded_ && name == loadedName_) return;
        // The old image and handle go before any read, so a failed read leaves the node with no
        // image rather than the previous file's.
        drop();
        loaded_ = true;
        loadedName_ = name;
        // An empty name stops here, with no image, no warning and a handle of 0.
        if (name.length() == 0) return;
        std::ifstream in(name.asChar(), std::ios::binary);
        auto image = std::make_unique<KivHDRI>();
        // The stream read fills the image only when the file opened.
        if (in) in >> *image;
        // A file that did not open, failed to read, or gave no texels is refused with a warning;
        // the new image is discarded and the handle stays 0.
        if (!in || !image->hasTexels()) {
            MGlobal::displayWarning(MString("VOR_hdriTexture: cannot read the image \"") + name +
                                    "\"");
            return;
        }
        image_ = std::move(image);
        // Registered only after the move, so the handle refers to the image the node keeps.
        handle_ = kiv::textures::registerImage(image_.get());
    }
};
MTypeId VorHdriTexture::id(0x99F02);
MObject VorHdriTexture::hdriTexture, VorHdriTexture::fileTextureName, VorHdriTexture::scalingOn,
    VorHdriTexture::scale, VorHdriTexture::uCoord, VorHdriTexture::vCoord,
    VorHdriTexture::uvCoord, VorHdriTexture::outColor;

// ------------------------------------------------------------------------------------------

class VorEnergyShader : public MPxNode {
  public:
    static MTypeId id;
    static MObject inputEnergy, diffuseColor, useToneCurve, toneCurveFileName, exposureValue,
        outColor;

    static void* creator() { return new VorEnergyShader; }
    static MStatus initialize() {
        // InputEnergy defaults to black and DiffuseColor to mid grey, 0.5 in each channel.
        inputEnergy = makeColor("InputEnergy", "ie", 0.0f);
        diffuseColor = makeColor("DiffuseColor", "dc", 0.5f);
        MFnNumericAttribute n;
        // The tone-curve settings and exposure are only stored on the node; compute does not read
        // them and they affect no output.
        useToneCurve = n.create("useHDRShopToneCurve", "uhst", MFnNumericData::kBoolean, 0);
        toneCurveFileName = makeString("toneCurveFileName", "tcfn");
        exposureValue = n.create("exposureValue", "expv", MFnNumericData::kDouble, 0.0);
        outColor = makeOutput("outColor", "oc");
        for (MObject* a : {&inputEnergy, &diffuseColor, &useToneCurve, &toneCurveFileName,
                           &exposureValue, &outColor})
            addAttribute(*a);
        attributeAffects(inputEnergy, outColor);
        attributeAffects(diffuseColor, outColor);
        return MS::kSuccess;
    }

    MStatus compute(const MPlug& plug, MDataBlock& data) override {
        if (!isPlugOf(plug, outColor)) return MS::kUnknownParameter;
        MDataHandle energyHandle = data.inputValue(inputEnergy);
        MDataHandle diffuseHandle = data.inputValue(diffuseColor);
        const float3& e = energyHandle.asFloat3();
        const float3& d = diffuseHandle.asFloat3();
        MDataHandle out = data.outputValue(outColor);
        // A channel-wise product: energy (2, 1, 0) with diffuse (0.5, 0.5, 0.5) gives (1, 0.5, 0).
        out.set3Float(e[0] * d[0], e[1] * d[1], e[2] * d[2]);
        out.setClean();
        return MS::kSuccess;
    }
};
MTypeId VorEnergyShader::id(0x99F03);
MObject VorEnergyShader::inputEnergy, VorEnergyShader::diffuseColor, VorEnergyShader::useToneCurve,
    VorEnergyShader::toneCurveFileName, VorEnergyShader::exposureValue, VorEnergyShader::outColor;

// ------------------------------------------------------------------------------------------

class VorSurveyShader : public MPxNode {
  public:
    static MTypeId id;
    static MObject intensity, outColor;

    static void* creator() { return new VorSurveyShader; }
    static MStatus initialize() {
        // Intensity defaults to white, (1, 1, 1), which outColor then copies unchanged.
        intensity = makeColor("Intensity", "int", 1.0f);
        outColor = makeOutput("outColor", "oc");
        addAttribute(intensity);
        addAttribute(outColor);
        attributeAffects(intensity, outColor);
        return MS::kSuccess;
    }

    MStatus compute(const MPlug& plug, MDataBlock& data) override {
        if (!isPlugOf(plug, outColor)) return MS::kUnknownParameter;
        MDataHandle intensityHandle = data.inputValue(intensity);
        const float3& i = intensityHandle.asFloat3();
        MDataHandle out = data.outputValue(outColor);
        out.set3Float(i[0], i[1], i[2]);
        out.setClean();
        return MS::kSuccess;
    }
};
MTypeId VorSurveyShader::id(0x99F04);
MObject VorSurveyShader::intensity, VorSurveyShader::outColor;

// One row per node type, so registration and deregistration walk the same list.
struct NodeEntry {
    const char* name;
    const MTypeId* id;
    MCreatorFunction creator;
    MInitializeFunction initialize;
    // The classification passed to registerNode, placing the node among 2D textures, environment
    // textures or surface shaders.
    const char* classification;
};

const NodeEntry kNodes[] = {
    {"VOR_floatTexture", &VorFloatTexture::id, VorFloatTexture::creator,
     VorFloatTexture::initialize, "texture/2d"},
    {"VOR_hdriTexture", &VorHdriTexture::id, VorHdriTexture::creator, VorHdriTexture::initialize,
     "texture/environment"},
    {"VOR_energyShader", &VorEnergyShader::id, VorEnergyShader::creator,
     VorEnergyShader::initialize, "shader/surface"},
    {"VOR_surveyShader", &VorSurveyShader::id, VorSurveyShader::creator,
     VorSurveyShader::initialize, "shader/surface"},
};

}  // namespace

// Registers each node in kNodes order. On the first failure it prints the error and returns that
// status, leaving the nodes before it registered.
MStatus initializePlugin(MObject obj) {
    MFnPlugin plugin(obj, "kivhost", "1.0", "Any");
    for (const NodeEntry& node : kNodes) {
        MString classification(node.classification);
        MStatus status = plugin.registerNode(node.name, *node.id, node.creator, node.initialize,
                                             MPxNode::kDependNode, &classification);
        if (!status) {
            status.perror(MString("registerNode ") + node.name);
            return status;
        }
    }
    return MS::kSuccess;
}

// Deregisters every node even after a failure, printing each error. The result is the last failing
// status, or success when none failed.
MStatus uninitializePlugin(MObject obj) {
    MFnPlugin plugin(obj);
    MStatus result;
    for (const NodeEntry& node : kNodes) {
        MStatus status = plugin.deregisterNode(*node.id);
        if (!status) {
            status.perror(MString("deregisterNode ") + node.name);
            result = status;
        }
    }
    return result;
}
