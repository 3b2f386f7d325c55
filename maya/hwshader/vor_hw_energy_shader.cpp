/*
 * A Maya hardware shader node that shows an energy input in the viewport. compute reads the
 * attribute values from the data block, searches the graph upstream of InputEnergy for float or
 * HDRI textures and a survey shader, and passes both to computeOutColor to set outColor. For
 * drawing, bind reads the same settings through plugs, finds the node that feeds energy to the
 * drawn object, resolves its image and hands planBind's plan to applyBind. geometry then draws the
 * triangles, and unbind restores the state that bind saved. bind sets drawnPath_, texCoordCount_
 * and stateSaved_, which geometry, texCoordsPerVertex and unbind read afterwards.
 */
#include "maya/hwshader/vor_hw_energy_shader.h"

#include <maya/M3dView.h>
#include <maya/MDrawRequest.h>
#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>
#include <maya/MFloatVector.h>
#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnNumericData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MGlobal.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MStringArray.h>

#include <set>
#include <string>

#include "maya/common/texture_handles.h"

using kiv::hwshader::BindInputs;
using kiv::hwshader::ComputeInputs;
using kiv::hwshader::EnergyImage;
using kiv::hwshader::Rgb;
using kiv::hwshader::ShaderSettings;
using kiv::hwshader::SourceKind;

const MTypeId VorHwEnergyShader::id(0x99081);
const char* const VorHwEnergyShader::typeName = "VOR_hwEnergyShader";
const char* const VorHwEnergyShader::classification = "shader/surface";

MObject VorHwEnergyShader::aShaderOn;
MObject VorHwEnergyShader::aInputEnergyR;
MObject VorHwEnergyShader::aInputEnergyG;
MObject VorHwEnergyShader::aInputEnergyB;
MObject VorHwEnergyShader::aInputEnergy;
MObject VorHwEnergyShader::aIlluminance;
MObject VorHwEnergyShader::aLuminance;
MObject VorHwEnergyShader::aDiffuseColorR;
MObject VorHwEnergyShader::aDiffuseColorG;
MObject VorHwEnergyShader::aDiffuseColorB;
MObject VorHwEnergyShader::aDiffuseColor;
MObject VorHwEnergyShader::aDiffuseIntensity;
MObject VorHwEnergyShader::aReferenceEnergy;
MObject VorHwEnergyShader::aReferenceEnergyCoefficient;
MObject VorHwEnergyShader::aUseHdrToneCurve;
MObject VorHwEnergyShader::aLensCompensatingCoef;
MObject VorHwEnergyShader::aLensSteRadian;
MObject VorHwEnergyShader::aExposureValue;
MObject VorHwEnergyShader::aUseHardwareTextureImage;
MObject VorHwEnergyShader::aHardwareTextureImageName;

namespace {

// Node type names are compared with typeName() to classify upstream nodes; the UV set's position
// decides how many texture coordinate sets a draw asks for.
const char* const kFloatTextureType = "VOR_floatTexture";
const char* const kHdriTextureType = "VOR_hdriTexture";
const char* const kSurveyShaderType = "VOR_surveyShader";
const char* const kEnergyUvSet = "VorUv";

MString typeOf(const MObject& node) {
    MFnDependencyNode fn(node);
    return fn.typeName();
}

// Depth-first search for a node of the given type feeding the plug, through the incoming
// connections of every connected plug of each node passed. Each node is searched once, so a
// cycle in the graph ends the search instead of looping.
MObject findUpstream(const MPlug& plug, const char* type, std::set<std::string>& visited) {
    MPlugArray sources;
    // connectedTo with asDst true and asSrc false returns only the plugs that feed this one.
    plug.connectedTo(sources, true, false);
    for (unsigned i = 0; i < sources.length(); ++i) {
        MObject node = sources[i].node();
        // A match is returned as soon as it appears as a source, before any deeper search.
        if (typeOf(node) == type) return node;
        MFnDependencyNode fn(node);
        // Nodes are keyed by name; a name already in the set means that node's connections were
        // already searched.
        if (!visited.insert(fn.name().asChar()).second) continue;
        MPlugArray connected;
        // getConnections lists every connected plug of the node, and recursing on each walks on to
        // whatever feeds those plugs.
        fn.getConnections(connected);
        for (unsigned k = 0; k < connected.length(); ++k) {
            MObject found = findUpstream(connected[k], type, visited);
            if (!found.isNull()) return found;
        }
    }
    return MObject::kNullObj;
}

// Starts each search with an empty visited set, so separate searches do not skip each other's
// nodes.
MObject findUpstream(const MPlug& plug, const char* type) {
    std::set<std::string> visited;
    return findUpstream(plug, type, visited);
}

// Returns the first node feeding the plug, or the null object when the plug is unconnected.
MObject sourceNode(const MPlug& plug) {
    MPlugArray sources;
    if (!plug.connectedTo(sources, true, false) || sources.length() == 0) return MObject::kNullObj;
    return sources[0].node();
}

// The node that supplies energy to the drawn object through the plug, choosing a triple
// shading switch's input by the drawn object's name.
MObject energySource(const MPlug& plug, const MString& drawnName, int depth = 0) {
    MObject node = sourceNode(plug);
    // The depth limit of 32 ends a chain of switches that loops back; past it the switch itself is
    // returned, and kindOf later classifies it as Other.
    if (node.isNull() || !node.hasFn(MFn::kTripleShadingSwitch) || depth > 32) return node;
    MFnDependencyNode fn(node);
    MPlug inputs = fn.findPlug("input");
    for (unsigned i = 0; i < inputs.numElements(); ++i) {
        MPlug element = inputs.elementByPhysicalIndex(i);
        MPlugArray shapes;
        // A match on the name of a node feeding the element's second child selects whatever feeds
        // its first child; with no match in any element, the switch's default plug is followed
        // instead.
        element.child(1).connectedTo(shapes, true, false);
        for (unsigned k = 0; k < shapes.length(); ++k) {
            MFnDependencyNode shape(shapes[k].node());
            if (shape.name() == drawnName) return energySource(element.child(0), drawnName, depth + 1);
        }
    }
    return energySource(fn.findPlug("default"), drawnName, depth + 1);
}

SourceKind kindOf(const MObject& node) {
    if (node.isNull()) return SourceKind::None;
    const MString type = typeOf(node);
    if (type == kFloatTextureType) return SourceKind::FloatTexture;
    if (type == kHdriTextureType) return SourceKind::HdriTexture;
    if (type == kSurveyShaderType) return SourceKind::SurveyShader;
    return SourceKind::Other;
}

// Reads the integer image handle from the texture node's plug named after its kind; handle starts
// at 0, which callers treat as no image.
int imageHandle(const MObject& textureNode, SourceKind kind) {
    MFnDependencyNode fn(textureNode);
    MPlug plug = fn.findPlug(kind == SourceKind::HdriTexture ? "hdriTexture" : "floatTexture");
    int handle = 0;
    plug.getValue(handle);
    return handle;
}

void reportRead(const MStatus& status, const char* message) {
    if (!status) status.perror(message);
}

// Sets the flags every attribute of the node shares: readable, not keyable.
void common(MFnAttribute& fn, bool writable, bool connectable) {
    fn.setReadable(true);
    fn.setKeyable(false);
    fn.setWritable(writable);
    // Every attribute is storable, so its value is saved with the scene.
    fn.setStorable(true);
    fn.setConnectable(connectable);
}

MObject booleanAttribute(const char* longName, const char* shortName, bool defaultValue,
                         bool writable, bool renderSource) {
    MFnNumericAttribute fn;
    // Booleans are never connectable; renderSource is set only where the caller asks for it.
    MObject attr = fn.create(longName, shortName, MFnNumericData::kBoolean, defaultValue ? 1.0 : 0.0);
    common(fn, writable, false);
    if (renderSource) fn.setRenderSource(true);
    return attr;
}

MObject floatAttribute(const char* longName, const char* shortName, float defaultValue,
                       bool connectable) {
    MFnNumericAttribute fn;
    MObject attr = fn.create(longName, shortName, MFnNumericData::kFloat, defaultValue);
    common(fn, true, connectable);
    return attr;
}

}  // namespace

VorHwEnergyShader::VorHwEnergyShader() = default;
VorHwEnergyShader::~VorHwEnergyShader() = default;

void* VorHwEnergyShader::creator() {
    // The procedure that loads the node's user-interface scripts; it may be missing.
    MGlobal::executeCommand("VOR_registAutoLoadVorNodeScript");
    return new VorHwEnergyShader();
}

MStatus VorHwEnergyShader::initialize() {
    MFnNumericAttribute num;

    aShaderOn = booleanAttribute("ShaderOn", "sdo", true, true, true);

    aInputEnergyR = floatAttribute("InputEnergyR", "ier", 0.0f, true);
    aInputEnergyG = floatAttribute("InputEnergyG", "ieg", 0.0f, true);
    aInputEnergyB = floatAttribute("InputEnergyB", "ieb", 0.0f, true);
    // The compound takes the three float children made above; children are added together with
    // their parent, which is why only parents appear in the ordered list below.
    aInputEnergy = num.create("InputEnergy", "iergb", aInputEnergyR, aInputEnergyG, aInputEnergyB);
    common(num, true, true);
    num.setDefault(0.0f, 0.0f, 0.0f);
    num.setUsedAsColor(true);

    aIlluminance = booleanAttribute("illuminance", "ilmnc", true, true, false);
    aLuminance = booleanAttribute("luminance", "lmnc", true, false, false);

    aDiffuseColorR = floatAttribute("DiffuseColorR", "dfscr", 1.0f, true);
    // floatAttribute works on its own local function set, so setObject rebinds num to the new
    // child before its limits are set.
    num.setObject(aDiffuseColorR);
    num.setMin(0.0);
    num.setMax(1.0);
    aDiffuseColorG = floatAttribute("DiffuseColorG", "dfscg", 1.0f, true);
    num.setObject(aDiffuseColorG);
    num.setMin(0.0);
    num.setMax(1.0);
    aDiffuseColorB = floatAttribute("DiffuseColorB", "dfscb", 1.0f, true);
    num.setObject(aDiffuseColorB);
    num.setMin(0.0);
    num.setMax(1.0);
    aDiffuseColor = num.create("DiffuseColor", "dfrgb", aDiffuseColorR, aDiffuseColorG, aDiffuseColorB);
    common(num, true, true);
    num.setDefault(1.0f, 1.0f, 1.0f);
    num.setUsedAsColor(true);

    aDiffuseIntensity = floatAttribute("DiffuseIntensity", "dfints", 1.0f, true);
    num.setObject(aDiffuseIntensity);
    num.setMin(0.0);
    num.setSoftMax(1.0);
    num.setRenderSource(true);

    // The hard minimum of 0 still allows a reference energy of 0; viewportScale maps that to the
    // largest float, and computeOutColor raises it to 0.0001.
    aReferenceEnergy = floatAttribute("ReferenceEnergy", "rfe", 0.5f, true);
    num.setObject(aReferenceEnergy);
    num.setMin(0.0);
    num.setSoftMax(10.0);
    num.setRenderSource(true);

    aReferenceEnergyCoefficient = floatAttribute("ReferenceEnergyCoefficient", "crfe", 1.0f, true);
    num.setObject(aReferenceEnergyCoefficient);
    num.setMin(0.0);
    num.setSoftMax(5.0);
    num.setRenderSource(true);

    aUseHdrToneCurve = booleanAttribute("useHDRShopToneCurve", "hdrstc", false, true, false);

    // The lens and exposure attributes accept no connections, only set values.
    aLensCompensatingCoef = floatAttribute("lensCompensatingCoef", "lzcc", 0.838f, false);
    num.setObject(aLensCompensatingCoef);
    num.setSoftMin(0.01);
    num.setSoftMax(4.0);

    aLensSteRadian = floatAttribute("lensSteRadian", "lzsr", 0.785398f, false);
    num.setObject(aLensSteRadian);
    num.setSoftMin(0.01);
    num.setSoftMax(3.1415927f);

    aExposureValue = floatAttribute("exposureValue", "expv", 0.0f, false);
    num.setObject(aExposureValue);
    num.setSoftMin(-16.0);
    num.setSoftMax(16.0);

    aUseHardwareTextureImage =
        booleanAttribute("useHardwareTextureImage", "uhwti", false, true, false);

    MFnTypedAttribute typed;
    aHardwareTextureImageName =
        typed.create("hardwareTextureImageName", "hwtind", MFnData::kString);
    common(typed, true, false);

    // Only compounds and standalone attributes are added; the first add that fails stops
    // initialization with its status.
    const MObject* const ordered[] = {
        &aShaderOn, &aInputEnergy, &aIlluminance, &aLuminance, &aDiffuseColor,
        &aDiffuseIntensity, &aReferenceEnergy, &aReferenceEnergyCoefficient, &aUseHdrToneCurve,
        &aLensCompensatingCoef, &aLensSteRadian, &aExposureValue, &aUseHardwareTextureImage,
        &aHardwareTextureImageName};
    for (const MObject* attr : ordered) {
        MStatus status = addAttribute(*attr);
        if (!status) {
            status.perror("addAttribute");
            return status;
        }
    }
    // Children are listed as well as parents, so a change made through a single channel also marks
    // outColor dirty.
    const MObject* const affecting[] = {
        &aShaderOn, &aInputEnergyR, &aInputEnergyG, &aInputEnergyB, &aInputEnergy,
        &aIlluminance, &aLuminance, &aDiffuseColorR, &aDiffuseColorG, &aDiffuseColorB,
        &aDiffuseColor, &aDiffuseIntensity, &aReferenceEnergy, &aReferenceEnergyCoefficient,
        &aUseHdrToneCurve, &aLensCompensatingCoef, &aLensSteRadian, &aExposureValue,
        &aUseHardwareTextureImage, &aHardwareTextureImageName};
    for (const MObject* attr : affecting) attributeAffects(*attr, outColor);
    return MS::kSuccess;
}

// Marks the node as not safe for parallel evaluation.
void VorHwEnergyShader::postConstructor() { setMPSafe(false); }

MStatus VorHwEnergyShader::compute(const MPlug& plug, MDataBlock& data) {
    // Only outColor and its children are computed here; any other plug returns kUnknownParameter.
    if (!(plug.attribute() == outColor) && !(plug.parent().attribute() == outColor))
        return MS::kUnknownParameter;

    ShaderSettings s;
    s.shaderOn = data.inputValue(aShaderOn).asBool();
    const MFloatVector energy = data.inputValue(aInputEnergy).asFloatVector();
    s.inputEnergy = {energy.x, energy.y, energy.z};
    s.illuminance = data.inputValue(aIlluminance).asBool();
    s.luminance = data.inputValue(aLuminance).asBool();
    const MFloatVector diffuse = data.inputValue(aDiffuseColor).asFloatVector();
    s.diffuseColor = {diffuse.x, diffuse.y, diffuse.z};
    s.referenceEnergy = data.inputValue(aReferenceEnergy).asFloat();
    s.referenceEnergyCoefficient = data.inputValue(aReferenceEnergyCoefficient).asFloat();
    s.useHdrToneCurve = data.inputValue(aUseHdrToneCurve).asBool();
    s.lensCompensatingCoef = data.inputValue(aLensCompensatingCoef).asFloat();
    s.lensSteRadian = data.inputValue(aLensSteRadian).asFloat();
    s.exposureValue = data.inputValue(aExposureValue).asFloat();

    ComputeInputs inputs;
    const MPlug energyPlug(thisMObject(), aInputEnergy);
    // A float texture anywhere upstream wins over an HDRI texture; the kind is set to FloatTexture
    // first and corrected when no float texture is found.
    MObject texture = findUpstream(energyPlug, kFloatTextureType);
    inputs.texture = SourceKind::FloatTexture;
    if (texture.isNull()) {
        texture = findUpstream(energyPlug, kHdriTextureType);
        inputs.texture = texture.isNull() ? SourceKind::None : SourceKind::HdriTexture;
    }
    inputs.surveyShaderUpstream = !findUpstream(energyPlug, kSurveyShaderType).isNull();
    // The handle is read only without a survey shader, because computeOutColor ignores it when a
    // survey shader is upstream.
    if (inputs.texture != SourceKind::None && !inputs.surveyShaderUpstream)
        inputs.imageHandle = imageHandle(texture, inputs.texture);

    const Rgb out = kiv::hwshader::computeOutColor(s, inputs);
    MDataHandle outHandle = data.outputValue(outColor);
    outHandle.asFloatVector() = MFloatVector(out.r, out.g, out.b);
    outHandle.setClean();
    return MS::kSuccess;
}

// Reads the settings through plugs instead of a data block, because bind runs outside compute. A
// failed read prints a message and leaves the ShaderSettings default in place.
ShaderSettings VorHwEnergyShader::readSettings() {
    ShaderSettings s;
    const MObject self = thisMObject();
    auto readBool = [&](const MObject& attr, bool& value) {
        reportRead(MPlug(self, attr).getValue(value), "VOR_hwEnergyShader::bind plug.getValue.");
    };
    auto readFloat = [&](const MObject& attr, float& value) {
        reportRead(MPlug(self, attr).getValue(value), "VOR_hwEnergyShader::bind plug.getValue.");
    };
    auto readColor = [&](const MObject& attr, Rgb& value) {
        // A colour plug yields a numeric data object whose three floats are fetched; value changes
        // only when every step succeeds.
        MObject data;
        MStatus status = MPlug(self, attr).getValue(data);
        reportRead(status, "VOR_hwEnergyShader::bind plug.getValue.");
        if (!status) return;
        MFnNumericData fn(data, &status);
        reportRead(status, "VOR_hwEnergyShader::bind construct data.");
        if (!status) return;
        float r = value.r, g = value.g, b = value.b;
        status = fn.getData(r, g, b);
        reportRead(status, "VOR_hwEnergyShader::bind get values.");
        if (status) value = {r, g, b};
    };
    readBool(aShaderOn, s.shaderOn);
    readColor(aInputEnergy, s.inputEnergy);
    readBool(aIlluminance, s.illuminance);
    readBool(aLuminance, s.luminance);
    readColor(aDiffuseColor, s.diffuseColor);
    readFloat(aReferenceEnergy, s.referenceEnergy);
    readFloat(aReferenceEnergyCoefficient, s.referenceEnergyCoefficient);
    readBool(aUseHdrToneCurve, s.useHdrToneCurve);
    readFloat(aLensCompensatingCoef, s.lensCompensatingCoef);
    readFloat(aLensSteRadian, s.lensSteRadian);
    readFloat(aExposureValue, s.exposureValue);
    readBool(aUseHardwareTextureImage, s.useHardwareTextureImage);
    MString name;
    // A failed read leaves the name empty, which makes planBind skip the hardware texture image
    // route.
    if (MPlug(self, aHardwareTextureImageName).getValue(name)) s.hardwareTextureImageName = name.asChar();
    return s;
}

// Returns true only when the handle is nonzero, names an image and usableImage accepts it. Handle
// 0 fails silently; the other failures warn that the object is drawn in the diffuse colour, which
// is planBind's flat route when no image is available.
bool VorHwEnergyShader::findImage(const MObject& textureNode, SourceKind kind, EnergyImage& image) {
    MFnDependencyNode fn(textureNode);
    MString fileName;
    fn.findPlug("fileTextureName").getValue(fileName);
    const int handle = imageHandle(textureNode, kind);
    if (handle == 0) return false;
    const KivFloatTexture* texture = kiv::textures::lookupImage(handle);
    std::string problem;
    if (texture == nullptr) {
        problem = "the image handle " + std::to_string(handle) + " names no image";
    } else if (kiv::hwshader::usableImage(texture, image, problem)) {
        return true;
    }
    MGlobal::displayWarning(MString("VOR_hwEnergyShader: ") + fn.name() + ": " + problem.c_str() +
                            "; drawn in the diffuse colour");
    return false;
}

MStatus VorHwEnergyShader::bind(const MDrawRequest& request, M3dView& view) {
    // drawnPath_ is kept for the warnings that geometry prints.
    drawnPath_ = request.multiPath();
    const MString drawnName = drawnPath_.partialPathName();

    // texCoordCount_ becomes the energy UV set's position plus one, for example 2 when it is the
    // second set; with no such set it stays 1.
    texCoordCount_ = 1;
    MFnMesh mesh(drawnPath_);
    MStringArray uvSets;
    mesh.getUVSetNames(uvSets);
    for (unsigned i = 0; i < uvSets.length(); ++i) {
        if (uvSets[i] == kEnergyUvSet) {
            texCoordCount_ = static_cast<int>(i) + 1;
            break;
        }
    }

    // Settings are read before beginGL; if beginGL fails, stateSaved_ is cleared so that unbind
    // does nothing.
    const ShaderSettings settings = readSettings();
    if (!view.beginGL()) {
        stateSaved_ = false;
        return MS::kFailure;
    }

    BindInputs inputs;
    EnergyImage image;
    // On the hardware texture image route no source is searched; inputs keep their defaults, and
    // planBind returns that route without reading them.
    if (!(settings.useHardwareTextureImage && !settings.hardwareTextureImageName.empty())) {
        MObject source = energySource(MPlug(thisMObject(), aInputEnergy), drawnName);
        inputs.source = kindOf(source);
        // A survey shader is replaced by the first float texture feeding its Intensity plug, and
        // throughSurvey makes planBind multiply the drawn colours. Without such a texture the
        // source stays SurveyShader, and planBind draws the flat energy times diffuse colour.
        if (inputs.source == SourceKind::SurveyShader) {
            MPlugArray feeding;
            MFnDependencyNode(source).findPlug("Intensity").connectedTo(feeding, true, false);
            for (unsigned i = 0; i < feeding.length(); ++i) {
                if (kindOf(feeding[i].node()) == SourceKind::FloatTexture) {
                    source = feeding[i].node();
                    inputs.source = SourceKind::FloatTexture;
                    inputs.throughSurvey = true;
                    break;
                }
            }
        }
        if (inputs.source == SourceKind::FloatTexture || inputs.source == SourceKind::HdriTexture)
            inputs.imageAvailable = findImage(source, inputs.source, image);
    }
    const kiv::hwshader::BindPlan plan = kiv::hwshader::planBind(settings, inputs);
    // The image is passed only when findImage succeeded.
    kiv::hwshader::applyBind(plan, inputs.imageAvailable ? &image : nullptr, textureName_);
    // Set after applyBind, so unbind knows there is state to restore.
    stateSaved_ = true;
    view.endGL();
    return MS::kSuccess;
}

MStatus VorHwEnergyShader::unbind(const MDrawRequest&, M3dView& view) {
    if (!stateSaved_) return MS::kSuccess;  // bind could not draw; nothing was saved
    if (!view.beginGL()) return MS::kFailure;
    kiv::hwshader::applyUnbind();
    stateSaved_ = false;
    view.endGL();
    return MS::kSuccess;
}

MStatus VorHwEnergyShader::geometry(const MDrawRequest&, M3dView& view, int, unsigned int,
                                    int indexCount, const unsigned int* indexArray,
                                    int vertexCount, const int*, const float* vertexArray, int,
                                    const float**, int, const float**, int texCoordCount,
                                    const float** texCoordArrays) {
    if (!view.beginGL()) return MS::kFailure;
    kiv::hwshader::TriangleBatch batch;
    batch.indexCount = indexCount;
    batch.indexArray = indexArray;
    batch.vertexCount = vertexCount;
    batch.vertexArray = vertexArray;
    // geometry takes the last of the texCoordCount arrays; with texCoordsPerVertex returning 2,
    // that is index 1. Without arrays, batch.texCoord keeps its default.
    if (texCoordCount >= 1 && texCoordArrays != nullptr)
        batch.texCoord = texCoordArrays[texCoordCount - 1];
    std::string problem;
    // A failed draw prints a warning but still ends GL and returns kSuccess.
    if (!kiv::hwshader::drawTriangles(batch, problem)) {
        MGlobal::displayWarning(MString("VOR_hwEnergyShader::geometry: ") +
                                drawnPath_.partialPathName() + ": " + problem.c_str());
    }
    view.endGL();
    return MS::kSuccess;
}

int VorHwEnergyShader::normalsPerVertex() { return 1; }

// Returns the count set by the most recent bind.
int VorHwEnergyShader::texCoordsPerVertex() { return texCoordCount_; }
