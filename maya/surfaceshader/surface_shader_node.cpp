/*
 * Defines a Maya dependency node that hands its inputs to computeOutColor and writes the result to
 * outColor. initialize builds every attribute, from the user's colour and sampling controls to the
 * per-sample values the renderer fills, and makes each of them affect outColor. compute copies
 * these values into ShaderInputs and a light list. It then passes a HostShadowScene, through which
 * the shader gets the caster list, casts rays with the renderer and finds the closest points on
 * surfaces. Casters are visible meshes and NURBS surfaces that are also visible in reflections and
 * not shaded by a node of this type; one static cache, guarded by a mutex, keeps the list for the
 * current raySampler value.
 */
#include "maya/surfaceshader/surface_shader_node.h"

#include <maya/MArrayDataHandle.h>
#include <maya/MBoundingBox.h>
#include <maya/MDagPath.h>
#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>
#include <maya/MFloatMatrix.h>
#include <maya/MFloatVector.h>
#include <maya/MFloatVectorArray.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnLightDataAttribute.h>
#include <maya/MFnMatrixAttribute.h>
#include <maya/MFnMesh.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnNurbsSurface.h>
#include <maya/MIntArray.h>
#include <maya/MItDag.h>
#include <maya/MObjectArray.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MPoint.h>
#include <maya/MRenderUtil.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "maya/surfaceshader/shadow_shader.h"

namespace ks = kiv::surfaceshader;

const MTypeId VorSurfaceShader::id(0x90083);

MObject VorSurfaceShader::aInputColor, VorSurfaceShader::aInputColorIntensity,
    VorSurfaceShader::aSpecialCastShadow, VorSurfaceShader::aBoundingBoxIntersection,
    VorSurfaceShader::aSamplingWidth, VorSurfaceShader::aSamplingRate, VorSurfaceShader::aShadowByRate,
    VorSurfaceShader::aShadowRyColor, VorSurfaceShader::aSetDiffuseCoefRate,
    VorSurfaceShader::aDiffuseCoefRate, VorSurfaceShader::aEstimateDiffuseCoef,
    VorSurfaceShader::aShadowIntensity;
MObject VorSurfaceShader::aLightData, VorSurfaceShader::aLightDirection, VorSurfaceShader::aLightIntensity,
    VorSurfaceShader::aLightAmbient, VorSurfaceShader::aLightDiffuse, VorSurfaceShader::aLightSpecular,
    VorSurfaceShader::aLightShadowFraction, VorSurfaceShader::aPreShadowIntensity,
    VorSurfaceShader::aLightBlindData;
MObject VorSurfaceShader::aTangentUCamera, VorSurfaceShader::aTangentVCamera, VorSurfaceShader::aAxesVector,
    VorSurfaceShader::aPointCamera, VorSurfaceShader::aNormalCamera, VorSurfaceShader::aMatrixEyeToWorld,
    VorSurfaceShader::aMatrixWorldToEye, VorSurfaceShader::aMatrixObjectToWorld, VorSurfaceShader::aObjectId,
    VorSurfaceShader::aRaySampler;
MObject VorSurfaceShader::aOutColor;

namespace {

// ---- Attribute helpers

struct Flags {
    // The defaults are the flags of an ordinary input; initialize copies them and changes single
    // fields for each kind of attribute.
    bool writable = true, storable = true, keyable = false, connectable = true, hidden = false,
         readable = true;
};

// Acts on whatever attribute fn is attached to at the moment, so it must run right after the
// create call it belongs to; run later, it would set the flags of a different attribute.
void applyFlags(MFnAttribute& fn, const Flags& f)
{
    fn.setReadable(f.readable);
    fn.setWritable(f.writable);
    fn.setStorable(f.storable);
    fn.setKeyable(f.keyable);
    fn.setConnectable(f.connectable);
    fn.setHidden(f.hidden);
}

// A compound of three float children with the given names (colours, vectors and points).
MObject makeTriple(const char* longName, const char* shortName, const char* const childLong[3],
                   const char* const childShort[3], float d0, float d1, float d2, bool colour,
                   const Flags& flags)
{
    MFnNumericAttribute fn;
    MObject c[3];
    // Each child gets its flags before the next create attaches fn to the next attribute.
    for (int i = 0; i < 3; ++i) {
        c[i] = fn.create(childLong[i], childShort[i], MFnNumericData::kFloat, 0.0);
        applyFlags(fn, flags);
    }
    // fn now moves to the compound, so the default, the colour mark and the flags below all go to
    // the parent.
    MObject attr = fn.create(longName, shortName, c[0], c[1], c[2]);
    fn.setDefault(d0, d1, d2);
    if (colour) fn.setUsedAsColor(true);
    applyFlags(fn, flags);
    return attr;
}

MObject makeColor(const std::string& longName, const std::string& shortName, const char* childShortR,
                  const char* childShortG, const char* childShortB, float d, const Flags& flags)
{
    // Child long names add R, G and B to the parent's name, for example InputColorR; l keeps the
    // strings alive while cl points into them for the makeTriple call.
    const std::string l[3] = {longName + "R", longName + "G", longName + "B"};
    const char* const cl[3] = {l[0].c_str(), l[1].c_str(), l[2].c_str()};
    const char* const cs[3] = {childShortR, childShortG, childShortB};
    return makeTriple(longName.c_str(), shortName.c_str(), cl, cs, d, d, d, true, flags);
}

// fn is passed in and left attached to the new attribute, so the caller can go on to set limits
// such as setMin on it.
MObject makeScalar(const char* longName, const char* shortName, MFnNumericData::Type type, double d,
                   const Flags& flags, MFnNumericAttribute& fn)
{
    MObject attr = fn.create(longName, shortName, type, d);
    applyFlags(fn, flags);
    return attr;
}

ks::Vec3 vec(const MFloatVector& v) { return {v.x, v.y, v.z}; }

// Copies element by element in Maya's own row order, so row 3 still holds the translation, as the
// tests rely on.
ks::Mat4 mat(const MFloatMatrix& m)
{
    ks::Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[std::size_t(i)][std::size_t(j)] = m.matrix[i][j];
    return r;
}

// ---- Shadow casters

struct CasterList {
    // A shape in several shading groups appears once per group, and each entry carries its own
    // index into paths.
    std::vector<ks::ShadowCaster> casters;
    std::vector<MDagPath> paths;  // by ShadowCaster::object
};

// Whether the node and every DAG ancestor are visible and not intermediate.
bool visibleAlongPath(MDagPath path)
{
    // path is a copy: each pop moves it to the parent until it is empty, so a hidden or
    // intermediate node anywhere up the chain leaves the shape out.
    while (path.length() > 0) {
        MFnDagNode fn(path);
        if (!fn.findPlug("visibility", true).asBool()) return false;
        if (fn.findPlug("intermediateObject", true).asBool()) return false;
        path.pop();
    }
    return true;
}

// Whether a node of this shader's type feeds the plug, directly or through any chain of
// connections upstream. Each node is visited once, so cycles in the graph end the search.
bool shaderUpstream(const MPlug& plug)
{
    // pending is a stack, so the search goes depth first; seen is keyed by node name.
    std::vector<MObject> pending;
    std::set<std::string> seen;
    MPlugArray sources;
    // Only the source side of each connection is followed, so the walk goes upstream and never
    // downstream.
    plug.connectedTo(sources, true, false);
    for (unsigned i = 0; i < sources.length(); ++i) pending.push_back(sources[i].node());
    while (!pending.empty()) {
        MObject node = pending.back();
        pending.pop_back();
        MFnDependencyNode fn(node);
        const std::string name = fn.name().asChar();
        if (!seen.insert(name).second) continue;
        // The node type is matched by its name string.
        if (fn.typeName() == "VOR_surfaceShader") return true;
        MPlugArray connected;
        fn.getConnections(connected);
        for (unsigned i = 0; i < connected.length(); ++i) {
            MPlugArray up;
            connected[i].connectedTo(up, true, false);
            for (unsigned k = 0; k < up.length(); ++k) pending.push_back(up[k].node());
        }
    }
    return false;
}

CasterList collectCasters()
{
    CasterList list;
    // With kInvalid as the filter, every DAG node is visited; the shapes are picked out below.
    MItDag it(MItDag::kDepthFirst, MFn::kInvalid);
    for (; !it.isDone(); it.next()) {
        MDagPath path;
        it.getPath(path);
        MObject node = path.node();
        // Only NURBS surfaces and meshes can cast; the kind recorded here later chooses the
        // closest-point call.
        const bool nurbs = node.hasFn(MFn::kNurbsSurface);
        if (!nurbs && !node.hasFn(MFn::kMesh)) continue;
        MFnDagNode dag(path);
        // The shape's "visibleInReflections" read from its plug (what `getAttr` would answer).
        MStatus status;
        MPlug reflections = dag.findPlug("visibleInReflections", true, &status);
        // A failed lookup, a null plug or a zero value all leave the shape out.
        if (!status || reflections.isNull() || reflections.asInt() == 0) continue;
        if (!visibleAlongPath(path)) continue;

        MBoundingBox box = dag.boundingBox();
        // An object without points has no place in space and cannot block anything.
        if (box.isEmpty()) continue;
        // The object-space box goes to world space through the whole chain of transforms and stays
        // axis-aligned, so it can be larger than the shape itself.
        box.transformUsing(path.inclusiveMatrix());

        // The shading groups the shape feeds through its connections, then those that hold it
        // as a set member (the same groups where membership is itself a connection).
        std::vector<MObject> groups;
        MFnDependencyNode fn(node);
        MPlugArray plugs;
        fn.getConnections(plugs);
        for (unsigned p = 0; p < plugs.length(); ++p) {
            MPlugArray destinations;
            // These are the destinations of the shape's outgoing connections; most of them are not
            // groups, and the type check below filters them out.
            plugs[p].connectedTo(destinations, false, true);
            for (unsigned d = 0; d < destinations.length(); ++d) groups.push_back(destinations[d].node());
        }
        MObjectArray sets, components;
        // true limits the result to renderable sets.
        dag.getConnectedSetsAndMembers(path.instanceNumber(), sets, components, true);
        for (unsigned k = 0; k < sets.length(); ++k) groups.push_back(sets[k]);

        // A group reached both ways is counted once, by its name.
        std::set<std::string> seen;
        for (const MObject& g : groups) {
            MFnDependencyNode group(g);
            if (group.typeName() != "shadingEngine") continue;
            if (!seen.insert(group.name().asChar()).second) continue;
            // A group whose surfaceShader is fed by a node of this type, directly or further
            // upstream, is skipped, so surfaces drawn with this shader do not cast.
            if (shaderUpstream(group.findPlug("surfaceShader", true))) continue;
            ks::ShadowCaster caster;
            caster.box = {{float(box.min().x), float(box.min().y), float(box.min().z)},
                          {float(box.max().x), float(box.max().y), float(box.max().z)}};
            caster.kind = nurbs ? ks::CasterKind::NurbsSurface : ks::CasterKind::Mesh;
            // object is the index that the paths entry gets on the next line; closestPoint uses it
            // to find the shape.
            caster.object = static_cast<int>(list.paths.size());
            list.casters.push_back(caster);
            list.paths.push_back(path);
        }
    }
    return list;
}

// The caster list depends only on the scene, which a render does not change: it is collected
// once per render (the renderer's "raySampler" value names the render) and again on every
// compute outside a render.
class CasterCache {
  public:
    CasterList get(int raySampler)
    {
        if (raySampler == 0) return collectCasters();
        // The lock covers both the check and the rebuild, so concurrent computes of one render
        // collect the list only once.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!valid_ || raySampler != key_) {
            list_ = collectCasters();
            key_ = raySampler;
            valid_ = true;
        }
        // Returned by value, so the caller's copy stays valid after a later render replaces list_.
        return list_;
    }

  private:
    std::mutex mutex_;
    bool valid_ = false;
    int key_ = 0;
    CasterList list_;
};

CasterCache& casterCache()
{
    // Built on first use, and shared by every node of this type.
    static CasterCache cache;
    return cache;
}

class HostShadowScene : public ks::ShadowScene {
  public:
    HostShadowScene(int objectId, int raySampler) : objectId_(objectId), raySampler_(raySampler) {}

    std::vector<ks::ShadowCaster> casters() override
    {
        // Kept in list_ so closestPoint can find the DAG path of each caster by its object index;
        // until casters() has run, closestPoint answers false for every caster.
        list_ = casterCache().get(raySampler_);
        return list_.casters;
    }

    void castRays(const std::vector<ks::Vec3>& origins, const std::vector<ks::Vec3>& directions,
                  std::vector<ks::Vec3>& hitPoints, std::vector<int>& hitFlags) override
    {
        MFloatVectorArray o, d, hits;
        MIntArray flags;
        for (const ks::Vec3& v : origins) o.append(MFloatVector(v.x, v.y, v.z));
        for (const ks::Vec3& v : directions) d.append(MFloatVector(v.x, v.y, v.z));
        // The renderer takes the object and the sampler as pointer-sized values; the ints are
        // carried inside them unchanged.
        const void* object = reinterpret_cast<const void*>(static_cast<std::intptr_t>(objectId_));
        const void* sampler = reinterpret_cast<const void*>(static_cast<std::intptr_t>(raySampler_));
        MRenderUtil::raytraceFirstGeometryIntersections(o, d, object, sampler, hits, flags);
        hitPoints.clear();
        hitFlags.clear();
        // The outputs are as long as the shorter of the renderer's two arrays.
        for (unsigned i = 0; i < hits.length() && i < flags.length(); ++i) {
            hitPoints.push_back(vec(hits[i]));
            hitFlags.push_back(flags[i]);
        }
    }

    bool closestPoint(const ks::ShadowCaster& caster, const ks::WorldPoint& p,
                      ks::WorldPoint& closest) override
    {
        // Indices outside the list from the last casters() call are refused.
        if (caster.object < 0 || std::size_t(caster.object) >= list_.paths.size()) return false;
        const MDagPath& path = list_.paths[std::size_t(caster.object)];
        MStatus status;
        MPoint q;
        if (caster.kind == ks::CasterKind::NurbsSurface) {
            MFnNurbsSurface fn(path, &status);
            if (!status) return false;
            // Queries in world space with tolerance 0.00001; the two NULLs skip the u and v
            // parameters, and true ignores trim boundaries.
            q = fn.closestPoint(MPoint(p.x, p.y, p.z), NULL, NULL, true, 0.00001, MSpace::kWorld, &status);
        } else {
            MFnMesh fn(path, &status);
            if (!status) return false;
            status = fn.getClosestPoint(MPoint(p.x, p.y, p.z), q, MSpace::kWorld);
        }
        // A failure in either branch gives false and leaves closest untouched.
        if (!status) return false;
        closest = {q.x, q.y, q.z};
        return true;
    }

  private:
    int objectId_, raySampler_;
    CasterList list_;
};

}  // namespace

VorSurfaceShader::~VorSurfaceShader() = default;

void* VorSurfaceShader::creator() { return new VorSurfaceShader(); }

MStatus VorSurfaceShader::initialize()
{
    MFnNumericAttribute num;
    const Flags input;  // readable, writable, storable, connectable, not keyable
    // Plain attributes cannot be connected, and readOnly ones cannot be written either.
    Flags plain = input;
    plain.connectable = false;
    Flags readOnly = plain;
    readOnly.writable = false;

    aInputColor = makeColor("InputColor", "iclr", "iclrr", "iclrg", "iclrb", 0.0f, input);
    aInputColorIntensity = makeColor("InputColorIntensity", "iclri", "iclrir", "iclrig", "iclrib", 1.0f, input);
    aSpecialCastShadow = makeScalar("SpecialCastShadow", "spclcs", MFnNumericData::kBoolean, 0, plain, num);
    aBoundingBoxIntersection =
        makeScalar("BoundingBoxIntersection", "bbxisec", MFnNumericData::kBoolean, 1, plain, num);
    aSamplingWidth = makeScalar("SamplingWidth", "smplw", MFnNumericData::kInt, 4, input, num);
    // num is still attached to SamplingWidth, so these limits apply to it; the same holds for each
    // setMin and setMax after a makeScalar below.
    num.setMin(0.0);
    num.setSoftMax(8.0);
    aSamplingRate = makeScalar("SamplingRate", "smplr", MFnNumericData::kFloat, 0.001, input, num);
    num.setMin(0.0);
    num.setMax(1.0);
    aShadowByRate = makeScalar("ShadowByRate", "shdbyr", MFnNumericData::kBoolean, 1, plain, num);
    aShadowRyColor = makeScalar("ShadowRyColor", "shdbyc", MFnNumericData::kBoolean, 1, readOnly, num);
    aSetDiffuseCoefRate = makeScalar("SetDiffuseCoefRate", "stdfcrt", MFnNumericData::kBoolean, 1, plain, num);
    Flags keyable = input;
    keyable.keyable = true;
    aDiffuseCoefRate = makeScalar("DiffuseCoefRate", "dfcrt", MFnNumericData::kFloat, 0.5, keyable, num);
    num.setMin(0.0001);
    num.setSoftMax(1.0);
    aEstimateDiffuseCoef =
        makeScalar("EstimateDiffuseCoef", "estmdfc", MFnNumericData::kBoolean, 1, readOnly, num);
    aShadowIntensity = makeColor("ShadowIntensity", "shdirgb", "shdir", "shdig", "shdib", 1.0f, input);

    // The standard inputs that the renderer fills for each shaded point.
    Flags light = input;
    // Light and tangent values arrive from the renderer at each sample, so they are neither saved
    // nor shown.
    light.storable = false;
    light.hidden = true;
    const char* const ldLong[3] = {"lightDirectionX", "lightDirectionY", "lightDirectionZ"};
    const char* const ldShort[3] = {"ldx", "ldy", "ldz"};
    aLightDirection = makeTriple("lightDirection", "ld", ldLong, ldShort, 0, 0, 0, false, light);
    const char* const liLong[3] = {"lightIntensityR", "lightIntensityG", "lightIntensityB"};
    const char* const liShort[3] = {"lir", "lig", "lib"};
    aLightIntensity = makeTriple("lightIntensity", "li", liLong, liShort, 0, 0, 0, true, light);
    aLightAmbient = makeScalar("lightAmbient", "la", MFnNumericData::kBoolean, 1, light, num);
    aLightDiffuse = makeScalar("lightDiffuse", "ldf", MFnNumericData::kBoolean, 1, light, num);
    aLightSpecular = makeScalar("lightSpecular", "ls", MFnNumericData::kBoolean, 0, light, num);
    aLightShadowFraction = makeScalar("lightShadowFraction", "lsf", MFnNumericData::kFloat, 0, light, num);
    aPreShadowIntensity = makeScalar("preShadowIntensity", "psi", MFnNumericData::kFloat, 1, light, num);
    // createAddr moves num to the new attribute, so the applyFlags that follows sets the flags of
    // lightBlindData.
    aLightBlindData = num.createAddr("lightBlindData", "lbld");
    applyFlags(num, light);
    MFnLightDataAttribute lightFn;
    aLightData = lightFn.create("lightDataArray", "ltd", aLightDirection, aLightIntensity, aLightAmbient,
                                aLightDiffuse, aLightSpecular, aLightShadowFraction, aPreShadowIntensity,
                                aLightBlindData);
    // An array with one element per light; compute reads the elements in order.
    lightFn.setArray(true);
    applyFlags(lightFn, light);
    // The defaults follow the children in order: direction and intensity zero, ambient and diffuse
    // on, specular off, shadow fraction 0, pre-shadow intensity 1, no blind data.
    lightFn.setDefault(0, 0, 0, 0, 0, 0, true, true, false, 0, 1, NULL);

    Flags tangent = input;
    tangent.storable = false;
    tangent.hidden = true;
    const char* const tuLong[3] = {"tangentUx", "tangentUy", "tangentUz"};
    const char* const tuShort[3] = {"tux", "tuy", "tuz"};
    aTangentUCamera = makeTriple("tangentUCamera", "tu", tuLong, tuShort, 1, 1, 1, false, tangent);
    const char* const tvLong[3] = {"tangentVx", "tangentVy", "tangentVz"};
    const char* const tvShort[3] = {"tvx", "tvy", "tvz"};
    aTangentVCamera = makeTriple("tangentVCamera", "tv", tvLong, tvShort, 1, 1, 1, false, tangent);

    // Each createPoint moves num to the new point, so the setDefault, setKeyable and setHidden
    // calls that follow go to that point.
    aAxesVector = num.createPoint("axesVector", "av");
    num.setDefault(0.0f, 1.0f, 0.0f);
    num.setKeyable(true);
    aPointCamera = num.createPoint("pointCamera", "pc");
    num.setDefault(1.0f, 1.0f, 1.0f);
    num.setKeyable(true);
    num.setHidden(true);
    aNormalCamera = num.createPoint("normalCamera", "n");
    num.setDefault(0.0f, 1.0f, 0.0f);
    num.setKeyable(true);
    num.setHidden(true);

    Flags internal = input;
    internal.connectable = false;
    internal.storable = false;
    internal.hidden = true;
    MFnMatrixAttribute matrixFn;
    // Float matrices, which compute reads with asFloatMatrix.
    aMatrixEyeToWorld = matrixFn.create("matrixEyeToWorld", "mew", MFnMatrixAttribute::kFloat);
    applyFlags(matrixFn, internal);
    aMatrixWorldToEye = matrixFn.create("matrixWorldToEye", "mwc", MFnMatrixAttribute::kFloat);
    applyFlags(matrixFn, internal);
    aMatrixObjectToWorld = matrixFn.create("matrixObjectToWorld", "mow", MFnMatrixAttribute::kFloat);
    applyFlags(matrixFn, internal);

    Flags hiddenValue = internal;
    // Neither readable nor connectable nor saved; compute only reads these values as inputs.
    hiddenValue.readable = false;
    aObjectId = makeScalar("objectId", "oi", MFnNumericData::kInt, 0, hiddenValue, num);
    aRaySampler = makeScalar("raySampler", "rtr", MFnNumericData::kInt, 0, hiddenValue, num);

    Flags output = input;
    output.writable = false;
    output.storable = false;
    aOutColor = makeColor("outColor", "oclr", "oclrr", "oclrg", "oclrb", 0.0f, output);

    // Every attribute is added before any affects relation is set, and an add that fails stops
    // initialize with its status.
    const MObject inputs[] = {aInputColor, aInputColorIntensity, aSpecialCastShadow, aBoundingBoxIntersection,
                              aSamplingWidth, aSamplingRate, aShadowByRate, aShadowRyColor,
                              aSetDiffuseCoefRate, aDiffuseCoefRate, aEstimateDiffuseCoef, aShadowIntensity,
                              aLightData, aTangentUCamera, aTangentVCamera, aAxesVector, aPointCamera,
                              aNormalCamera, aMatrixEyeToWorld, aMatrixWorldToEye, aMatrixObjectToWorld,
                              aObjectId, aRaySampler};
    for (const MObject& a : inputs) {
        MStatus status = addAttribute(a);
        if (!status) return status;
    }
    MStatus status = addAttribute(aOutColor);
    if (!status) return status;
    // Each input marks outColor dirty, so a change to any of them causes a recompute.
    for (const MObject& a : inputs) attributeAffects(a, aOutColor);
    return MStatus::kSuccess;
}

MStatus VorSurfaceShader::compute(const MPlug& plug, MDataBlock& data)
{
    // Only the colour as a whole is computed here; its children included, every other plug is
    // left to the host.
    if (plug.attribute() != aOutColor) return MStatus::kUnknownParameter;

    ks::ShaderInputs in;
    // objectId and raySampler go only to the scene, not to ShaderInputs.
    const int objectId = data.inputValue(aObjectId).asInt();
    const int raySampler = data.inputValue(aRaySampler).asInt();
    in.matrixEyeToWorld = mat(data.inputValue(aMatrixEyeToWorld).asFloatMatrix());
    in.matrixWorldToEye = mat(data.inputValue(aMatrixWorldToEye).asFloatMatrix());
    in.matrixObjectToWorld = mat(data.inputValue(aMatrixObjectToWorld).asFloatMatrix());
    in.axesVector = vec(data.inputValue(aAxesVector).asFloatVector());
    in.pointCamera = vec(data.inputValue(aPointCamera).asFloatVector());
    in.normalCamera = vec(data.inputValue(aNormalCamera).asFloatVector());
    in.inputColor = vec(data.inputValue(aInputColor).asFloatVector());
    in.shadowIntensity = vec(data.inputValue(aShadowIntensity).asFloatVector());
    in.samplingWidth = data.inputValue(aSamplingWidth).asInt();
    in.samplingRate = data.inputValue(aSamplingRate).asFloat();
    in.specialCastShadow = data.inputValue(aSpecialCastShadow).asBool();
    in.boundingBoxIntersection = data.inputValue(aBoundingBoxIntersection).asBool();
    in.inputColorIntensity = vec(data.inputValue(aInputColorIntensity).asFloatVector());
    // Read for completeness; these do not change the result.
    (void)data.inputValue(aTangentUCamera);
    (void)data.inputValue(aTangentVCamera);

    MArrayDataHandle lights = data.inputArrayValue(aLightData);
    const unsigned count = lights.elementCount();
    // The elementCount elements are read in storage order, with next() moving to the following
    // one; only the direction and the shadow fraction of each light reach the shader.
    for (unsigned i = 0; i < count; ++i) {
        MDataHandle element = lights.inputValue();
        ks::LightSample sample;
        sample.direction = vec(element.child(aLightDirection).asFloatVector());
        sample.shadowFraction = element.child(aLightShadowFraction).asFloat();
        in.lights.push_back(sample);
        lights.next();
    }

    // The scene lives only for this compute, while its casters come from the shared cache.
    HostShadowScene scene(objectId, raySampler);
    ks::ShadowCounters counters;  // this compute's own, so computes never share them
    const ks::Vec3 out = ks::computeOutColor(in, &scene, &counters);

    MDataHandle outHandle = data.outputValue(aOutColor);
    // outColor is written as a whole, and both it and the requested plug are marked clean, so the
    // host need not call compute again for them.
    outHandle.asFloatVector() = MFloatVector(out.x, out.y, out.z);
    outHandle.setClean();
    data.setClean(plug);
    return MStatus::kSuccess;
}
