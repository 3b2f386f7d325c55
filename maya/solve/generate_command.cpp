/*
 * A host command exports the visible scene to a script for an external radiosity solver, runs the
 * solver and imports its result. doIt checks the arguments, makes a folder for the solve and
 * writes the script in a fixed order: materials, mesh polygons, area-light quads, then lights.
 * solveAndImport runs the solver, checks the result against the exported meshes, builds float
 * textures, gives each solved mesh a new UV set and connects both to the display nodes. Two small
 * query commands read session-wide maps that a solve fills: the lit average per texture handle and
 * the diffuse colour per shading group.
 */
#include "maya/solve/generate_command.h"

#include <maya/MColor.h>
#include <maya/MComputation.h>
#include <maya/MDistance.h>
#include <maya/MDoubleArray.h>
#include <maya/MFloatArray.h>
#include <maya/MFloatVector.h>
#include <maya/MFloatVectorArray.h>
#include <maya/MFn.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnLight.h>
#include <maya/MFnMesh.h>
#include <maya/MFnSet.h>
#include <maya/MFnSpotLight.h>
#include <maya/MGlobal.h>
#include <maya/MImage.h>
#include <maya/MIntArray.h>
#include <maya/MItDag.h>
#include <maya/MItDependencyNodes.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MItMeshVertex.h>
#include <maya/MMatrix.h>
#include <maya/MObjectArray.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MPoint.h>
#include <maya/MSelectionList.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MTransformationMatrix.h>
#include <maya/MVector.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

#include "engine/float_texture.h"
#include "maya/solve/dark_texel.h"
#include "maya/solve/float_textures.h"
#include "maya/solve/result_reader.h"
#include "maya/solve/solver_process.h"

using namespace kiv::solve;

namespace {

// The chooser is deleted and made again on each solve, and the UV set of this name is replaced on
// every solved mesh.
const char* const kUvChooser = "VorUvChooser";
const char* const kUvSet = "VorUv";

// True only when the host reports success for the MEL command. Callers use this to stop a solve
// whose connections or attributes could not be set.
bool mel(const std::string& command) {
    return bool(MGlobal::executeCommand(MString(command.c_str())));
}
// The text goes through melPrint and is run as a MEL statement, so it appears in the host's script
// output.
void print(const std::string& text) { mel(melPrint(text)); }

std::string nodeName(const MObject& node) {
    MFnDependencyNode fn(node);
    return fn.name().asChar();
}
std::string typeName(const MObject& node) {
    MFnDependencyNode fn(node);
    return fn.typeName().asChar();
}

// Depth-first search upstream of a plug for a node of the given type. Nodes are visited once,
// so a cycle in the graph ends the search instead of recursing forever.
MObject findUpstream(const MPlug& plug, const char* type, std::set<std::string>& visited) {
    MPlugArray sources;
    // Only the sources feeding this plug are read, so the search runs upstream. A node of the
    // wanted type is returned before its name is recorded, so that node is never expanded.
    plug.connectedTo(sources, true, false);
    for (unsigned i = 0; i < sources.length(); ++i) {
        MObject node = sources[i].node();
        if (typeName(node) == type) return node;
        // A name already in the set means the node was expanded on another branch. All of its
        // connected plugs are then followed, but each one only toward its own sources.
        if (!visited.insert(nodeName(node)).second) continue;
        MPlugArray connections;
        MFnDependencyNode(node).getConnections(connections);
        for (unsigned k = 0; k < connections.length(); ++k) {
            MObject found = findUpstream(connections[k], type, visited);
            if (!found.isNull()) return found;
        }
    }
    return MObject();
}

// The first node of one of the types found upstream of the shading engine's surface shader.
MObject findShaderNode(const MObject& shadingEngine, std::initializer_list<const char*> types) {
    MStatus st;
    // The search starts at surfaceShader, so only nodes feeding the shading group's surface shader
    // are found.
    MPlug input = MFnDependencyNode(shadingEngine).findPlug("surfaceShader", &st);
    if (!st || input.isNull()) return MObject();
    // Each type gets a fresh search, so the list is a priority order. With {"lambert", "blinn"}, a
    // lambert anywhere upstream wins over a blinn that is closer.
    for (const char* type : types) {
        std::set<std::string> visited;
        MObject found = findUpstream(input, type, visited);
        if (!found.isNull()) return found;
    }
    return MObject();
}

// Turns an incandescent radiance into the exitance written for a glowing material.
constexpr double kPi = 3.14159265358979323846;

// A missing attribute or an unreadable value gives 0, so absent attributes count as zero instead
// of failing the solve. intAttr follows the same rule.
float floatAttr(const MObject& node, const char* name) {
    MStatus st;
    MPlug plug = MFnDependencyNode(node).findPlug(name, &st);
    float v = 0.0f;
    if (!st || plug.isNull() || !plug.getValue(v)) return 0.0f;
    return v;
}
int intAttr(const MObject& node, const char* name) {
    MStatus st;
    MPlug plug = MFnDependencyNode(node).findPlug(name, &st);
    int v = 0;
    if (!st || plug.isNull() || !plug.getValue(v)) return 0;
    return v;
}
Float3 colorAttr(const MObject& node, const char* r, const char* g, const char* b) {
    return {floatAttr(node, r), floatAttr(node, g), floatAttr(node, b)};
}

// The mesh or light node and every ancestor are visible, not intermediate, and not cameras.
bool visibleChain(MDagPath path) {
    // The loop walks from the node toward the root, popping one level at a time until the path is
    // empty. A missing visibility plug counts as visible, and a missing intermediate plug counts
    // as not intermediate.
    while (path.length() > 0) {
        MObject node = path.node();
        if (node.hasFn(MFn::kCamera)) return false;
        MFnDependencyNode fn(node);
        MStatus st;
        MPlug visibility = fn.findPlug("visibility", &st);
        bool visible = true;
        if (st && !visibility.isNull()) visibility.getValue(visible);
        MPlug intermediate = fn.findPlug("intermediateObject", &st);
        bool isIntermediate = false;
        if (st && !intermediate.isNull()) intermediate.getValue(isIntermediate);
        if (!visible || isIntermediate) return false;
        path.pop();
    }
    return true;
}

// Only DAG leaves are taken, so meshes and lights are reached through their shape nodes and never
// through the transforms above them.
bool isLeafCandidate(const MDagPath& path) {
    if (path.childCount() != 0) return false;
    MFnDagNode dag(path);
    return !dag.isIntermediateObject() && visibleChain(path);
}

SurfaceTag tagOf(const MObject& shadingGroup) {
    SurfaceTag tag;
    if (shadingGroup.isNull()) return tag;
    // A VOR_surveyShader anywhere upstream of the group's surface shader marks the surface as a
    // survey surface. A null group leaves the tag at its defaults.
    tag.flags = findShaderNode(shadingGroup, {"VOR_surveyShader"}).isNull() ? 0 : kSurveyFlag;
    findShaderNode(shadingGroup, {"VOR_surfaceShader"});  // looked up; it changes nothing
    tag.name = nodeName(shadingGroup);
    return tag;
}

// The first renderable set the shape belongs to.
MObject shadingGroupOf(const MDagPath& path) {
    // The host returns every set the shape is in. The first set restricted to renderable objects
    // is taken as its shading group, and a shape in none gets a null object.
    MSelectionList list;
    list.add(path);
    MObjectArray sets;
    if (!MGlobal::getAssociatedSets(list, sets)) return MObject();
    for (unsigned i = 0; i < sets.length(); ++i) {
        MStatus st;
        MFnSet set(sets[i], &st);
        if (st && set.restriction() == MFnSet::kRenderableOnly) return sets[i];
    }
    return MObject();
}

std::array<double, 3> worldTranslationUi(const MDagPath& path) {
    // The world translation is converted from the internal unit to the scene's UI unit, the same
    // unit as the exported mesh positions.
    const MVector t = MTransformationMatrix(path.inclusiveMatrix()).translation(MSpace::kWorld);
    return {MDistance::internalToUI(t.x), MDistance::internalToUI(t.y),
            MDistance::internalToUI(t.z)};
}

// The environment-image node connected to a point light, directly or through an energy shader.
MObject hdriImageOf(const MObject& light) {
    // The search goes at most two steps deep: an image node feeding one of the light's plugs
    // directly, or one feeding a VOR_energyShader that feeds the light.
    MPlugArray plugs;
    MFnDependencyNode(light).getConnections(plugs);
    for (unsigned i = 0; i < plugs.length(); ++i) {
        MPlugArray sources;
        plugs[i].connectedTo(sources, true, false);
        for (unsigned k = 0; k < sources.length(); ++k) {
            MObject node = sources[k].node();
            const std::string type = typeName(node);
            if (type == "VOR_hdriTexture") return node;
            if (type != "VOR_energyShader") continue;
            MPlugArray shaderPlugs;
            MFnDependencyNode(node).getConnections(shaderPlugs);
            for (unsigned m = 0; m < shaderPlugs.length(); ++m) {
                MPlugArray inner;
                shaderPlugs[m].connectedTo(inner, true, false);
                for (unsigned n = 0; n < inner.length(); ++n)
                    if (typeName(inner[n].node()) == "VOR_hdriTexture") return inner[n].node();
            }
        }
    }
    return MObject();
}

std::optional<Float3> readImageAverage(const std::string& fileName) {
    MImage image;
    // A file that cannot be read gives no colour, so the caller can fall back to the attribute's
    // own colour. The pixel buffer is released after averaging.
    if (!image.readFromFile(MString(fileName.c_str()))) return std::nullopt;
    unsigned w = 0, h = 0;
    image.getSize(w, h);
    std::optional<Float3> c = averagePixelColor(image.pixels(), w, h, image.depth());
    image.release();
    return c;
}

// The exported polygons in the order of the texture coordinates, with their corners in the
// world and a key of their shading group: what the textures' reconstruction needs.
std::vector<PolygonGeometry> polygonGeometry(const std::vector<MDagPath>& meshes,
                                             const std::vector<std::vector<bool>>& unsolved,
                                             std::vector<int>& polygonSizes) {
    // Each distinct shading group name gets a dense key in the order of first use. For example,
    // groups A, B, A give keys 0, 1, 0, and faces with no shader share the key of the empty name.
    std::vector<PolygonGeometry> out;
    std::map<std::string, int> materials;
    for (std::size_t g = 0; g < meshes.size(); ++g) {
        const MDagPath& path = meshes[g];
        std::vector<std::array<double, 3>> points;
        for (MItMeshVertex it(path); !it.isDone(); it.next()) {
            const MPoint p = it.position(MSpace::kWorld);
            points.push_back({p.x, p.y, p.z});
        }
        MObjectArray shaders;
        MIntArray faceShaders;
        MFnMesh(path).getConnectedShaders(0, shaders, faceShaders);
        for (MItMeshPolygon it(path); !it.isDone(); it.next()) {
            // Polygons the solver did not take have no chart.
            if (g < unsolved.size() && it.index() < unsolved[g].size() && unsolved[g][it.index()])
                continue;
            const int n = int(it.polygonVertexCount());
            polygonSizes.push_back(n);
            PolygonGeometry g;
            for (int k = 0; k < n; ++k) {
                const unsigned vi = it.vertexIndex(k);
                // Corners are looked up among the world positions by vertex index. An index beyond
                // the positions is dropped, so such a polygon gets fewer corners than its size
                // says.
                if (vi < points.size()) g.corners.push_back(points[vi]);
            }
            const unsigned face = it.index();
            const int shader = face < faceShaders.length() ? faceShaders[face] : -1;
            const std::string name =
                shader >= 0 && unsigned(shader) < shaders.length() ? nodeName(shaders[unsigned(shader)]) : "";
            // The size is read before emplace inserts, so a new name gets the next free key. An
            // existing name keeps its earlier key, because emplace does not overwrite.
            g.material = materials.emplace(name, int(materials.size())).first->second;
            out.push_back(std::move(g));
        }
    }
    return out;
}

// The textures' light is reconstructed unless a display node has the attribute "smoothLight"
// (added by the user, e.g. addAttr -ln smoothLight -at bool) set to 0.
bool smoothLightWanted(const std::vector<std::string>& displayNodes) {
    // One display node with smoothLight off turns reconstruction off for every texture. Nodes that
    // cannot be found, and nodes without the attribute, leave it on.
    for (const std::string& name : displayNodes) {
        MSelectionList list;
        MObject node;
        if (!list.add(MString(name.c_str())) || !list.getDependNode(0, node)) continue;
        MStatus st;
        MPlug plug = MFnDependencyNode(node).findPlug("smoothLight", &st);
        bool on = true;
        if (st && !plug.isNull() && plug.getValue(on) && !on) return false;
    }
    return true;
}

// Minutes and seconds ("1:05"), hours when needed ("2:03:09").
std::string clockText(double seconds) {
    // Values are clamped to 0..359999 seconds, which is 99:59:59, and then rounded. For example,
    // 65 gives "1:05", and 7389 gives 2 hours, 123 % 60 = 3 minutes and 9 seconds, shown as
    // "2:03:09".
    const long long s = std::llround(std::clamp(seconds, 0.0, 359999.0));
    char buf[48];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
    return buf;
}

// Mean energy of the lit texels (any channel above the solver's zero) of each texture the
// command made, by handle: the exposure of the solved light, not diluted by the atlas's empty
// texels.
std::map<kiv::textures::Handle, float>& litAverages() {
    // A function-local static, so values outlive each command and stay for the session.
    // recordLitAverage adds an entry per made texture and SolvedExposureCmd reads it; nothing here
    // removes entries.
    static std::map<kiv::textures::Handle, float> averages;
    return averages;
}

// The diffuse colour each shading group was solved with in the last solve, by group name.
std::map<std::string, Float3>& solvedColors() {
    // Cleared at the start of each doIt, filled for every shading engine by writeMaterials, and
    // read by SolvedColorCmd.
    static std::map<std::string, Float3> colors;
    return colors;
}

void recordLitAverage(const MadeTexture& m) {
    const KivFloatTexture& t = *m.texture;
    double sum = 0.0;
    std::size_t lit = 0;
    const std::size_t n = std::size_t(t.width) * std::size_t(t.height);
    for (std::size_t i = 0; i < n; ++i) {
        const float* c = t.data + i * 3;
        // A texel counts as lit when any channel is above 1e-10, and it adds its channel mean. For
        // example, (0, 0, 0) and (0.3, 0.6, 0.9) give one lit texel with an average of 0.6, and a
        // texture with no lit texel records 0.
        if (c[0] > 1e-10f || c[1] > 1e-10f || c[2] > 1e-10f) {
            sum += (double(c[0]) + double(c[1]) + double(c[2])) / 3.0;
            ++lit;
        }
    }
    litAverages()[m.handle] = lit > 0 ? float(sum / double(lit)) : 0.0f;
}

std::string joinNames(const std::vector<std::string>& names, std::size_t shown) {
    std::string text;
    // At most `shown` names are listed, and an ellipsis marks the rest. For example, seven names
    // with shown = 5 give "a, b, c, d, e, ...".
    for (std::size_t i = 0; i < names.size() && i < shown; ++i) text += (i ? ", " : "") + names[i];
    if (names.size() > shown) text += ", ...";
    return text;
}

}  // namespace

void* GenerateFloatTextureCmd::creator() {
    // The progress bar's MEL procedures are sourced whenever an instance is made, so they exist
    // before doIt calls them.
    MGlobal::executeCommand("source \"VOR_giProgressBar.mel\"");
    return new GenerateFloatTextureCmd;
}

// The colour of a `file` node connected into `plug` (the average of its image), when one is
// connected and its image reads.
std::optional<Float3> GenerateFloatTextureCmd::fileColor(const MPlug& plug) {
    MPlugArray sources;
    if (!plug.isNull()) plug.connectedTo(sources, true, false);
    for (unsigned i = 0; i < sources.length(); ++i) {
        MObject node = sources[i].node();
        const std::string file = nodeName(node);
        // Only a `file` node's outColor plug counts, so another output of a file node, or another
        // node type, is passed over.
        if (typeName(node) != "file" || sources[i].name().asChar() != file + ".outColor") continue;
        MString fileName;
        if (!MGlobal::executeCommand(MString(("getAttr " + file + ".fileTextureName").c_str()),
                                     fileName))
            continue;
        // The first source whose image reads gives the colour. The lookup goes through
        // textureColors_, which doIt clears before each solve.
        if (auto c = textureColors_.colorOf(fileName.asChar(), readImageAverage)) return c;
    }
    return std::nullopt;
}

Float3 GenerateFloatTextureCmd::diffuseColor(const MObject& shadingEngine) {
    // The colour is chosen in this order. First an energy shader (its DiffuseColor file, else its
    // own RGB). Then a lambert/blinn/phong colour times its diffuse weight. Then a viewport energy
    // shader's colour. Otherwise mid grey.
    MObject energy = findShaderNode(shadingEngine, {"VOR_energyShader"});
    MObject hw;
    if (energy.isNull()) {
        // A viewport energy shader names its energy shader through the node feeding its input.
        hw = findShaderNode(shadingEngine, {"VOR_hwEnergyShader"});
        MStatus st;
        MPlug input = hw.isNull() ? MPlug() : MFnDependencyNode(hw).findPlug("InputEnergy", &st);
        MPlugArray sources;
        if (!input.isNull()) input.connectedTo(sources, true, false);
        // The loop stops at the first energy shader found. It follows an outColor of a float
        // texture or survey shader downstream to a VOR_energyShader's InputEnergy plug.
        for (unsigned i = 0; i < sources.length() && energy.isNull(); ++i) {
            const std::string source = nodeName(sources[i].node());
            const std::string type = typeName(sources[i].node());
            if ((type != "VOR_floatTexture" && type != "VOR_surveyShader") ||
                sources[i].name().asChar() != source + ".outColor")
                continue;
            MPlugArray targets;
            sources[i].connectedTo(targets, false, true);
            for (unsigned k = 0; k < targets.length(); ++k) {
                MObject node = targets[k].node();
                if (typeName(node) == "VOR_energyShader" &&
                    targets[k].name().asChar() == nodeName(node) + ".InputEnergy") {
                    energy = node;
                    break;
                }
            }
        }
    }
    MStatus st;
    if (!energy.isNull()) {
        const Float3 own = colorAttr(energy, "DiffuseColorR", "DiffuseColorG", "DiffuseColorB");
        MPlug diffuse = MFnDependencyNode(energy).findPlug("DiffuseColor", &st);
        if (auto c = fileColor(st ? diffuse : MPlug())) return *c;
        return own;
    }
    // Without an energy shader the material's own colour counts: the colour times the diffuse
    // weight of the host's shader (a file texture on the colour gives its average colour).
    if (MObject m = findShaderNode(shadingEngine, {"lambert", "blinn", "phong", "phongE"});
        !m.isNull()) {
        Float3 c = colorAttr(m, "colorR", "colorG", "colorB");
        MPlug color = MFnDependencyNode(m).findPlug("color", &st);
        if (auto f = fileColor(st ? color : MPlug())) c = *f;
        MPlug diffusePlug = MFnDependencyNode(m).findPlug("diffuse", &st);
        float weight = 0.8f;
        // A material without a readable diffuse weight uses 0.8. For example, colour (0.5, 0.4,
        // 0.2) gives (0.4, 0.32, 0.16).
        if (!st || diffusePlug.isNull() || !diffusePlug.getValue(weight)) weight = 0.8f;
        return {c[0] * weight, c[1] * weight, c[2] * weight};
    }
    // A viewport energy shader alone (its material replaced in the shading group) carries the
    // material's colour as its diffuse colour.
    if (!hw.isNull()) {
        MPlug diffuse = MFnDependencyNode(hw).findPlug("DiffuseColor", &st);
        if (auto c = fileColor(st ? diffuse : MPlug())) return *c;
        return colorAttr(hw, "DiffuseColorR", "DiffuseColorG", "DiffuseColorB");
    }
    return {0.5f, 0.5f, 0.5f};
}

void GenerateFloatTextureCmd::writeMaterials(ScriptWriter& writer) {
    // Every shading engine in the scene is written, not only the ones used by exported meshes.
    // Each one also records its diffuse colour for SolvedColorCmd.
    for (MItDependencyNodes it(MFn::kShadingEngine); !it.isDone(); it.next()) {
        MObject se = it.thisNode();
        MaterialRecord m;
        m.name = nodeName(se);
        m.diffuse = diffuseColor(se);
        solvedColors()[m.name] = m.diffuse;
        // Fields whose shader type is not upstream keep the defaults of MaterialRecord.
        // Eccentricity is read only from a blinn, and specular and reflectivity only from a blinn
        // or phong.
        if (MObject n = findShaderNode(se, {"lambert", "blinn", "phong"}); !n.isNull())
            m.transparency = colorAttr(n, "transparencyR", "transparencyG", "transparencyB");
        if (MObject n = findShaderNode(se, {"blinn", "phong"}); !n.isNull())
            m.specular = colorAttr(n, "specularColorR", "specularColorG", "specularColorB");
        if (MObject n = findShaderNode(se, {"blinn", "phong"}); !n.isNull())
            m.reflectivity = floatAttr(n, "reflectivity");
        if (MObject n = findShaderNode(se, {"blinn"}); !n.isNull())
            m.shininess = floatAttr(n, "eccentricity");
        if (MObject n = findShaderNode(se, {"lambert", "blinn", "phong"}); !n.isNull())
            m.refractionIndex = floatAttr(n, "refractiveIndex");
        // A glowing material: its incandescence is the radiance it shows, so it leaves the
        // surface with pi times that per unit area (a texture counts with its average colour).
        if (MObject n = findShaderNode(se, {"lambert", "blinn", "phong", "phongE"}); !n.isNull()) {
            Float3 c = colorAttr(n, "incandescenceR", "incandescenceG", "incandescenceB");
            MStatus ps;
            MPlug plug = MFnDependencyNode(n).findPlug("incandescence", &ps);
            if (auto f = fileColor(ps ? plug : MPlug())) c = *f;
            for (std::size_t k = 0; k < 3; ++k)
                m.emission[k] = std::isfinite(c[k]) && c[k] > 0.0f ? float(kPi * c[k]) : 0.0f;
        }
        writer.material(m);
    }
    // The area lights' materials follow every shading engine's material, which writeMeshes relies
    // on when it writes their quads. This needs collectAreaLights to have run first.
    for (const AreaLightRecord& l : areaLights_) writer.areaLightMaterial(l);
    writer.endMaterials();
}

void GenerateFloatTextureCmd::writeMeshes(ScriptWriter& writer) {
    MStatus st;
    int visit = 0;
    // The visit counter grows for every DAG node, skipped ones included. Each mesh's visitIndex is
    // therefore its place in the walk, and the final count is larger than every mesh's index.
    for (MItDag it(MItDag::kBreadthFirst, MFn::kInvalid, &st); !it.isDone(); it.next(), ++visit) {
        MDagPath path;
        it.getPath(path);
        MObject node = path.node();
        // Only shape nodes of meshes are taken: not transforms, with no children, not
        // intermediate, and visible all the way to the root.
        if (!node.hasFn(MFn::kMesh) || node.hasFn(MFn::kTransform) || !isLeafCandidate(path))
            continue;
        MeshRecord mesh;
        mesh.name = nodeName(node);
        mesh.visitIndex = visit;
        mesh.initial = tagOf(shadingGroupOf(path));
        MStatus ms, vs;
        MFnMesh fn(path, &ms);
        MItMeshVertex vertices(path, MObject::kNullObj, &vs);
        // A shape whose mesh function set or vertex iterator fails is left out entirely and is not
        // in exportedMeshes_.
        if (!ms || !vs) continue;
        for (; !vertices.isDone(); vertices.next()) {
            const MPoint p = vertices.position(MSpace::kWorld);
            mesh.positions.push_back({float(MDistance::internalToUI(p.x)),
                                      float(MDistance::internalToUI(p.y)),
                                      float(MDistance::internalToUI(p.z))});
        }
        MFloatArray us, vs2;
        // The UVs come from the mesh's current set. U and v are paired only while both arrays have
        // entries.
        if (fn.numUVs() > 0 && fn.getUVs(us, vs2))
            for (unsigned i = 0; i < us.length() && i < vs2.length(); ++i)
                mesh.uvs.push_back({us[i], vs2[i]});
        MFloatVectorArray normals;
        if (fn.numNormals() > 0 && fn.getNormals(normals, MSpace::kWorld))
            for (unsigned i = 0; i < normals.length(); ++i)
                mesh.normals.push_back({normals[i].x, normals[i].y, normals[i].z});
        const std::string shape = mesh.name;
        // Shapes without the attributes are skipped quietly (a failing query means "not set").
        MStatus hasAttr;
        // Checking for the plug first keeps getAttr from raising a MEL error on shapes without the
        // attribute. The minimum edge length applies only when both queries succeed and the switch
        // is non-zero.
        MFnDependencyNode(node).findPlug("useMinEdgeLength", &hasAttr);
        int useMin = 0;
        if (hasAttr &&
            MGlobal::executeCommand(MString(("getAttr " + shape + ".useMinEdgeLength").c_str()),
                                    useMin) &&
            useMin != 0) {
            double length = 0.0;
            if (MGlobal::executeCommand(MString(("getAttr " + shape + ".minEdgeLength").c_str()),
                                        length)) {
                mesh.useMinEdgeLength = true;
                mesh.minEdgeLength = length;
            }
        }
        MObjectArray shaders;
        MIntArray faceShaders;
        fn.getConnectedShaders(0, shaders, faceShaders);
        // The shader tags are kept in the order of the shaders list, which is the order the
        // per-face shader indices refer to. A face without an entry keeps the default shaderIndex.
        for (unsigned i = 0; i < shaders.length(); ++i) mesh.shaders.push_back(tagOf(shaders[i]));
        MStatus ps;
        MItMeshPolygon polygons(path, MObject::kNullObj, &ps);
        if (!ps) continue;
        for (; !polygons.isDone(); polygons.next()) {
            MeshRecord::Polygon poly;
            const unsigned n = polygons.polygonVertexCount();
            for (unsigned k = 0; k < n; ++k) {
                poly.vertices.push_back(int(polygons.vertexIndex(int(k))));
                poly.normals.push_back(int(polygons.normalIndex(int(k))));
                int uv = -1;
                // A corner without a UV, or a failing query, is written as -1.
                if (!polygons.getUVIndex(int(k), uv)) uv = -1;
                poly.uvs.push_back(uv);
            }
            const unsigned index = polygons.index();
            if (index < faceShaders.length()) poly.shaderIndex = faceShaders[index];
            mesh.polygons.push_back(std::move(poly));
        }
        // Only meshes with at least one written polygon are kept. Their order must match the
        // result's groups one to one, which solveAndImport checks.
        if (writeMeshPolygons(writer, mesh, args_, state_) > 0) exportedMeshes_.push_back(path);
    }
    // The area lights' quads come after every mesh, in a group of their own that no mesh
    // uses, so that the result's groups and surfaces of the meshes come first and in order.
    areaLightGroup_ = visit;
    for (const AreaLightRecord& l : areaLights_)
        writer.areaLight(l, args_.interval, areaLightGroup_, state_);
}

void GenerateFloatTextureCmd::collectAreaLights() {
    // Area lights with emitDiffuse off are skipped. The exitance is intensity times colour; for
    // example, intensity 2 and colour (1, 0.5, 0) give (2, 1, 0).
    areaLights_.clear();
    for (MItDag it(MItDag::kBreadthFirst); !it.isDone(); it.next()) {
        MDagPath path;
        it.getPath(path);
        MObject node = path.node();
        if (!node.hasFn(MFn::kLight) || !isLeafCandidate(path)) continue;
        if (typeName(node) != "areaLight") continue;
        MStatus st;
        MPlug diffuse = MFnDependencyNode(node).findPlug("emitDiffuse", &st);
        bool emits = true;
        if (st && !diffuse.isNull() && diffuse.getValue(emits) && !emits) continue;
        MFnLight light(path);
        const MColor c = light.color();
        const float k = light.intensity();
        AreaLightRecord rec;
        rec.name = "VorAreaLight_" + nodeName(node);
        rec.exitance = {k * c.r, k * c.g, k * c.b};
        // The square from (-1, -1) to (1, 1) in the light's plane, wound so that it faces the
        // light's -z; a mirroring transform turns the winding, so the order follows it.
        const MMatrix m = path.inclusiveMatrix();
        const double local[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        MPoint w[4];
        for (int i = 0; i < 4; ++i) w[i] = MPoint(local[i][0], local[i][1], 0.0) * m;
        const MPoint facing = MPoint(0.0, 0.0, -1.0) * m;
        const MPoint origin = MPoint(0.0, 0.0, 0.0) * m;
        const MVector a = w[1] - w[0], b = w[3] - w[0];
        const MVector n = a ^ b;
        // Edges a = w1 - w0 and b = w3 - w0 give the normal a ^ b. Unmirrored, a = (0, 2, 0) and b
        // = (2, 0, 0) give (0, 0, -4), which agrees with -z, so there is no swap. A mirror flips
        // the sign, and swapping w1 and w3 reverses the winding back.
        if ((n * (facing - origin)) < 0.0) std::swap(w[1], w[3]);
        for (int i = 0; i < 4; ++i)
            rec.corners[i] = {float(MDistance::internalToUI(w[i].x)),
                              float(MDistance::internalToUI(w[i].y)),
                              float(MDistance::internalToUI(w[i].z))};
        areaLights_.push_back(std::move(rec));
    }
}

void GenerateFloatTextureCmd::writeLights(ScriptWriter& writer) {
    // Lights are told apart by type name. Area lights are not written here, because they were
    // exported as quads among the surfaces. Other light types are ignored.
    for (MItDag it(MItDag::kBreadthFirst); !it.isDone(); it.next()) {
        MDagPath path;
        it.getPath(path);
        MObject node = path.node();
        if (!node.hasFn(MFn::kLight) || !isLeafCandidate(path)) continue;
        const std::string type = typeName(node);
        MFnLight light(path);
        const MColor c = light.color();
        const float k = light.intensity();
        const Float3 energy{k * c.r, k * c.g, k * c.b};
        if (type == "directionalLight") {
            const MFloatVector d = light.lightDirection(0, MSpace::kWorld);
            writer.directionalLight({energy, {d.x, d.y, d.z}}, state_);
        } else if (type == "spotLight") {
            MFnSpotLight spot(path);
            const MFloatVector d = spot.lightDirection(0, MSpace::kWorld);
            SpotLightRecord rec;
            rec.energy = energy;
            rec.position = worldTranslationUi(path);
            rec.direction = {d.x, d.y, d.z};
            rec.coneAngle = spot.coneAngle();
            rec.penumbraAngle = spot.penumbraAngle();
            writer.spotLight(rec, state_);
        } else if (type == "pointLight") {
            MObject image = hdriImageOf(node);
            if (image.isNull()) {
                writer.pointLight({energy, worldTranslationUi(path)}, state_);
                continue;
            }
            HdriLightRecord rec;
            // The scale switch is read from an attribute named "ScalingOn " and counts as on when
            // it is non-zero. The three scales are read as given.
            rec.energy = hdriEnergy(intAttr(image, "ScalingOn ") != 0, floatAttr(image, "ScaleR"),
                                    floatAttr(image, "ScaleG"), floatAttr(image, "ScaleB"));
            rec.position = worldTranslationUi(path);
            double m[4][4];
            MTransformationMatrix(path.inclusiveMatrixInverse()).asMatrix().get(m);
            // The inverse of the light's world matrix is stored row by row, so rec.matrix[r * 4 +
            // col] holds row r, column col.
            for (int r = 0; r < 4; ++r)
                for (int col = 0; col < 4; ++col) rec.matrix[std::size_t(r * 4 + col)] = m[r][col];
            // An image node without an image makes no light at all.
            if (intAttr(image, "hdriTexture") == 0) continue;
            MStatus st;
            MPlug file = MFnDependencyNode(image).findPlug("fileTextureName", &st);
            MString fileName;
            if (st && !file.isNull()) file.getValue(fileName);
            rec.fileName = fileName.asChar();
            writer.hdriLight(rec, args_, state_);
        }
    }
}

// The result string is set and an error with the command's prefix is shown. The function always
// returns failure, so callers can return it directly.
MStatus GenerateFloatTextureCmd::refuse(const std::string& result, const std::string& why) {
    setResult(MString(result.c_str()));
    displayError(MString(("VOR_generateFloatTextureCmd: " + why).c_str()));
    return MS::kFailure;
}

bool GenerateFloatTextureCmd::parseArguments(const MArgList& args, std::string& why) {
    // Arguments 0 to 10 are numbers, each with its own status. Argument 11, the display nodes, is
    // read as a string later. ints[k] holds argument k + 3, and kNames uses the argument index
    // while printing it one-based.
    MStatus st[11];
    const double interval = args.asDouble(0, &st[0]);
    const double surveyInterval = args.asDouble(1, &st[1]);
    const double convergence = args.asDouble(2, &st[2]);
    int ints[8] = {};
    for (unsigned i = 3; i <= 10; ++i) ints[i - 3] = args.asInt(i, &st[i]);
    static const char* const kNames[] = {
        "sample interval (argument 1)",       "survey sample interval (argument 2)",
        "convergence (argument 3)",           "maximum shoot count (argument 4)",
        "direct light switch (argument 5)",   "indirect light switch (argument 6)",
        "environment elevation bands (argument 7)", "environment horizon samples (argument 8)",
        "environment up axis (argument 9)",   "environment direction axis (argument 10)",
        "sky light type (argument 11)"};
    for (int i = 0; i < 11; ++i)
        if (!st[i]) {
            why = std::string("the ") + kNames[i] + " is not a number: " + args.asString(unsigned(i)).asChar();
            return false;
        }
    auto outOf = [&](int i, const std::string& range) {
        why = std::string("the ") + kNames[i] + " " + args.asString(unsigned(i)).asChar() +
              " is out of range: " + range;
        return false;
    };
    // Intervals are lengths in the scene's unit; the solver keeps them in single precision.
    auto length = [](double v) { return std::isfinite(v) && v > 0.0 && v <= 1e30 && float(v) > 0.0f; };
    if (!length(interval)) return outOf(0, "give a length above 0");
    if (!length(surveyInterval)) return outOf(1, "give a length above 0");
    if (!(convergence > 0.0 && convergence <= 1.0)) return outOf(2, "give a share above 0 and at most 1");
    if (ints[0] < 0) return outOf(3, "give 0 or more shots");
    if (ints[1] != 0 && ints[1] != 1) return outOf(4, "give 0 (off) or 1 (on)");
    if (ints[2] != 0 && ints[2] != 1) return outOf(5, "give 0 (off) or 1 (on)");
    // Negative sampling counts choose the solver's defaults (10 bands, 40 samples).
    if (ints[3] == 0 || ints[3] > 1000) return outOf(6, "give 1 to 1000, or -1 for the default");
    if (ints[4] == 0 || ints[4] > 100000) return outOf(7, "give 1 to 100000, or -1 for the default");
    if (ints[5] < 0 || ints[5] > 5) return outOf(8, "give an axis code from 0 to 5 (+x +y +z -x -y -z)");
    if (ints[6] < 0 || ints[6] > 5) return outOf(9, "give an axis code from 0 to 5 (+x +y +z -x -y -z)");
    if (ints[7] < 0 || ints[7] > 2) return outOf(10, "give 0, 1 or 2");
    args_.interval = float(interval);
    args_.surveyInterval = float(surveyInterval);
    args_.convergence = float(convergence);
    args_.maxShootCount = ints[0];
    args_.directLightShoot = ints[1];
    args_.indirectLightShoot = ints[2];
    args_.hdriStack = ints[3];
    args_.hdriSlice = ints[4];
    // Axis codes 0 to 5 and sky types 0 to 2 fit in a char after the range checks above.
    args_.hdriUpAxis = char(ints[5]);
    args_.hdriDirAxis = char(ints[6]);
    args_.hdriSkylightType = char(ints[7]);
    args_.displayNodes = splitAtSpaces(args.asString(11).asChar());
    // Every display node must exist and take the result: its texture handle and coordinates.
    for (const std::string& node : args_.displayNodes) {
        MSelectionList list;
        MObject object;
        if (!list.add(MString(node.c_str())) || !list.getDependNode(0, object)) {
            why = "the display node " + node + " (argument 12) does not exist";
            return false;
        }
        MFnDependencyNode fn(object);
        MStatus a, b;
        fn.findPlug("floatTexture", &a);
        fn.findPlug("uvCoord", &b);
        if (!a || !b) {
            why = "the display node " + node +
                  " (argument 12) has no floatTexture and uvCoord attributes (use a VOR_floatTexture node)";
            return false;
        }
    }
    return true;
}

void GenerateFloatTextureCmd::cleanUp() {
    // Clearing the path and the flag means a second call does nothing, so each error path can call
    // this without tracking what was already removed.
    if (!scratchDir_.empty()) {
        const std::string problem = removeScratchDir(scratchDir_);
        if (!problem.empty()) print("    Error - " + problem);
        scratchDir_.clear();
    }
    // A data folder made for the solve goes again (unless something else is in it by now).
    if (madeDataDir_) ::rmdir((rootDir_ + "data").c_str());
    madeDataDir_ = false;
}

MStatus GenerateFloatTextureCmd::doIt(const MArgList& args) {
    // Exactly twelve arguments are accepted; any other count is refused before anything in the
    // scene is read.
    if (args.length() != 12)
        return refuse("Error: Please Set Arguments.\n",
                      "Please Set Arguments. The command takes twelve arguments "
                      "(\"help VOR_generateFloatTextureCmd\" lists them), not " +
                          std::to_string(args.length()) + ".");
    std::string why;
    if (!parseArguments(args, why)) return refuse("Error: " + why + "\n", why);

    MString root;
    MGlobal::executeCommand("workspace -q -rd", root);
    rootDir_ = root.asChar();
    // A trailing slash is added so that rootDir_ + "data" and the log's destination name folders
    // inside the workspace root.
    if (!rootDir_.empty() && rootDir_.back() != '/') rootDir_ += '/';
    // Every solve has a folder of its own for its exchange files, so that nothing of the
    // user's is overwritten or followed and two solves in one workspace stay apart.
    std::string error;
    // madeDataDir_ tells cleanUp whether this solve created the data folder, so an existing one is
    // never removed.
    scratchDir_ = makeScratchDir(rootDir_ + "data", error, &madeDataDir_);
    if (scratchDir_.empty())
        return refuse("Error: ", "cannot make a folder for the solve's files: " + error);
    scriptPath_ = scratchDir_ + "out.kvb";
    resultPath_ = scratchDir_ + "out.kve";
    // If the script cannot be created, the scratch folder made above is removed before refusing.
    std::FILE* script = createNewFile(scriptPath_, error);
    if (!script) {
        cleanUp();
        return refuse("Error: ", error);
    }

    mel("VOR_giProgressBarOpen");
    mel("VOR_giProgressBarSetStatus \"Instanciate Objects\"");
    mel("print \"    Instanciate Objects\\n\"");
    MStatus st;
    { MItDag probe(MItDag::kBreadthFirst, MFn::kInvalid, &st); }
    if (!st) {
        mel("VOR_giProgressBarClose");
        std::fclose(script);
        cleanUp();
        setResult("Error: ");
        return st;
    }
    ScriptWriter writer(script);
    writer.header(args_);
    writer.surfaceStack();
    exportedMeshes_.clear();
    state_ = ExportState{};
    // The per-solve state is reset so nothing from an earlier solve leaks in. collectAreaLights
    // must come before writeMaterials and writeMeshes, which both read areaLights_.
    textureColors_.clear();
    solvedColors().clear();
    collectAreaLights();
    writeMaterials(writer);
    writeMeshes(writer);
    writer.endSurfaces();
    mel("VOR_giProgressBarSetStatus \"Instanciate Lights\"");
    mel("print \"    Instanciate Lights\\n\"");
    writeLights(writer);
    writer.instanceCounts();
    // The solve needs at least one exported mesh and at least one written light line. emptyTail
    // still completes the script before it is closed and removed.
    if (exportedMeshes_.empty() || state_.lightLines == 0) {
        mel("VOR_giProgressBarSetStatus \"No Object or No Light.\"");
        mel("print\"    No Object or No Light.\\n\"");
        mel("VOR_giProgressBarClose");
        writer.emptyTail(state_);
        std::fclose(script);
        cleanUp();
        return refuse("Error: No Object or No Light.\n",
                      "No Object or No Light. The solve needs a visible mesh and a light it "
                      "takes (directional, point, spot or area light, or a point light with an "
                      "environment image).");
    }
    // The warning appears only when an environment light was written and every survey face faces
    // outward.
    if ((state_.status & kWroteHdriLight) && surveyFacesAllOutward(state_.surveyFaces))
        displayWarning(
            "VOR_generateFloatTextureCmd: every survey surface faces outward, so no sky light "
            "can enter through them. Turn their faces inward (polyNormal -normalMode 0 on the "
            "survey mesh) and solve again.");
    mel("VOR_giProgressBarSetStatus \"Start Generation\"");
    mel("print\"    Start Generation\\n\"");
    // The solver writes its log into the solve's folder; it is moved to the workspace after.
    writer.solveTail(state_, scratchDir_);
    // errno is cleared so that the value saved after fflush belongs to the writes, and it is saved
    // before fclose can change it. When no error number was set, the message says "write error".
    errno = 0;
    const bool writeFailed = writer.failed() || std::fflush(script) != 0;
    const int writeErrno = errno;
    const bool closeFailed = std::fclose(script) != 0;
    if (writeFailed || closeFailed) {
        const int e = writeFailed ? writeErrno : errno;
        mel("VOR_giProgressBarClose");
        cleanUp();
        return refuse("Error: ", "cannot write " + scriptPath_ + ": " +
                                     (e ? std::strerror(e) : "write error"));
    }
    std::string failure;
    // A non-empty failure marks an error whatever result text is returned. The scratch folder is
    // removed in both cases before the command answers.
    const std::string result = solveAndImport(failure);
    cleanUp();
    if (!failure.empty()) return refuse(result, failure);
    setResult(MString(result.c_str()));
    return MS::kSuccess;
}

// One line of the solver's progress channel: shown through the host's progress procedures, or
// kept as the solve's outcome.
void GenerateFloatTextureCmd::onSolverLine(const std::string& line) {
    double fraction = 0, convergence = 0, elapsed = 0, left = 0;
    int shots = 0, indirectShots = 0, limit = 0, used = 0;
    float reached = 0, target = 0;
    // %n records where the five numbers end, and the rest of the line is a label. For example,
    // "progress 0.25 120 0.5 65 190 Shooting" shows "Shooting 25% - shots 120 - convergence 0.500
    // - elapsed 1:05 - left ~3:10".
    if (std::sscanf(line.c_str(), "progress %lf %d %lf %lf %lf %n", &fraction, &shots,
                    &convergence, &elapsed, &left, &used) == 5 && used > 0) {
        std::string text = line.substr(std::size_t(used));
        char buf[256];
        // A negative fraction leaves out the percentage, and a negative time left leaves out the
        // estimate.
        if (fraction >= 0)
            std::snprintf(buf, sizeof buf, " %.0f%%", fraction * 100.0);
        else
            buf[0] = '\0';
        text += buf;
        std::snprintf(buf, sizeof buf, " - shots %d - convergence %.3f - elapsed %s", shots,
                      convergence, clockText(elapsed).c_str());
        text += buf;
        if (left >= 0) text += " - left ~" + clockText(left);
        std::string quoted;
        // Quotes and backslashes are escaped so that the label stays inside the MEL string
        // literal.
        for (char c : text) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        mel("VOR_giProgressBarSetStatus \"" + quoted + "\"");
        return;
    }
    // The first count is read but not kept. The stored values decide the shot-limit warning at the
    // end of solveAndImport.
    if (std::sscanf(line.c_str(), "result %d %d %f %f %d", &shots, &indirectShots, &reached,
                    &target, &limit) == 5) {
        outcome_.known = true;
        outcome_.indirectShots = indirectShots;
        outcome_.convergence = reached;
        outcome_.target = target;
        outcome_.limit = limit;
    }
}

std::string GenerateFloatTextureCmd::solveAndImport(std::string& failure) {
    // Leading spaces are stripped from the printed message to form failure. For example, "
    // Solver: x" becomes "Solver: x", and an all-blank message becomes "the solve failed".
    auto fail = [&](const std::string& message) {
        if (!message.empty()) print(message);
        mel("VOR_giProgressBarClose");
        const std::size_t start = message.find_first_not_of(' ');
        failure = start == std::string::npos ? "the solve failed" : message.substr(start);
        return std::string("Error: ");
    };

    // 1. Run the solver; its progress goes to the host's progress procedures while it runs.
    const std::string solver = locateSolver(moduleDirectory());
    RunOutcome run;
    outcome_ = SolveOutcome{};
    if (solver.empty()) {
        run.message = "cannot find KivBatch beside the plug-in or on the search path";
    } else {
        MComputation computation;
        // Shows the host's progress and lets the user interrupt. The watcher polls
        // isInterruptRequested while the solver writes progress lines to descriptor 3.
        computation.beginComputation(true, true);
        run = runProgramWatched(
            solver, {solver, "--quiet", "--progress-fd", "3", scriptPath_, resultPath_}, 3,
            [this](const std::string& line) { onSolverLine(line); },
            [&computation] { return computation.isInterruptRequested(); });
        computation.endComputation();
    }
    // The log goes where the solver's log belongs: the workspace root.
    if (!run.interrupted) {
        std::string logError;
        const std::string log = scratchDir_ + "KivRadiosity.log";
        if (::access(log.c_str(), F_OK) == 0 &&
            !publishFile(log, rootDir_, "KivRadiosity.log", logError))
            print("    Error - " + logError);
    }
    // An interrupted solve returns before any result is read, so meshes, UV sets and display nodes
    // stay untouched.
    if (run.interrupted) {
        print("    Interrupted; the scene is left as it was");
        mel("VOR_giProgressBarClose");
        failure = "interrupted";
        return "Error: interrupted\n";
    }
    if (!run.ok) print("    Error - Solver: " + run.message);

    // 2. Read the result.
    ResultData result;
    std::string readError;
    bool readOk = false;
    // The whole result file is read into a string, and only when the solver reported success.
    if (run.ok) {
        std::ifstream in(resultPath_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        readOk = readResult(text.str(), result, readError);
    }

    // 3. The exchange files go with the solve's folder (removed by the caller).
    mel("print \"    Done DeleteKvbKveFile\\n\"");
    if (!run.ok) return fail("    Solver: " + run.message);
    if (!readOk) return fail("    Error - Result file: " + readError);

    // 4. Polygons the solver did not take stay in the meshes, with no light of their own.
    std::vector<MeshFaces> faces;
    for (const MDagPath& path : exportedMeshes_) {
        MeshFaces mesh;
        mesh.name = path.fullPathName().asChar();
        for (MItMeshPolygon it(path); !it.isDone(); it.next())
            mesh.vertexCounts.push_back(int(it.polygonVertexCount()));
        faces.push_back(std::move(mesh));
    }
    // Rejected polygons are matched by mesh full path name and by polygon index within the mesh.
    // Indices outside a mesh are ignored.
    const std::vector<RejectedPolygon> rejected = findRejectedPolygons(faces, result.surfaceIndices);
    std::vector<std::vector<bool>> unsolved(faces.size());
    std::vector<std::string> unsolvedNames;
    std::size_t manyCorners = 0;
    for (std::size_t g = 0; g < faces.size(); ++g) {
        unsolved[g].assign(faces[g].vertexCounts.size(), false);
        for (const RejectedPolygon& r : rejected)
            if (r.mesh == faces[g].name && r.index >= 0 &&
                std::size_t(r.index) < unsolved[g].size()) {
                unsolved[g][std::size_t(r.index)] = true;
                const int n = faces[g].vertexCounts[std::size_t(r.index)];
                // Polygons with other than three or four corners are counted apart. For example, 6
                // unsolved polygons with 2 pentagons give "2 have more than four corners" and "4
                // were refused".
                if (n < 3 || n > 4) ++manyCorners;
                unsolvedNames.push_back(nodeName(exportedMeshes_[g].node()) + ".f[" +
                                        std::to_string(r.index) + "]");
            }
    }
    if (!unsolvedNames.empty()) {
        print("    Found Unsolved Polygons: Kept in Place with No Light of Their Own");
        const std::size_t refused = unsolvedNames.size() - manyCorners;
        std::string text = "VOR_generateFloatTextureCmd: " + std::to_string(unsolvedNames.size()) +
                           (unsolvedNames.size() == 1 ? " polygon was" : " polygons were") +
                           " not solved and get no light of their own: " +
                           joinNames(unsolvedNames, 5) + ".";
        if (manyCorners > 0)
            text += " " + std::to_string(manyCorners) +
                    (manyCorners == 1 ? " has" : " have") +
                    " more than four corners: triangulate them (polyTriangulate) and solve again.";
        if (refused > 0)
            text += " " + std::to_string(refused) + (refused == 1 ? " was" : " were") +
                    " refused by the solver (no area at the scene's scale and precision).";
        displayWarning(MString(text.c_str()));
    }

    // The area lights' group (the last one) is not drawn on any mesh.
    if (!areaLights_.empty() && result.coordinateCounts.size() == exportedMeshes_.size() + 1) {
        const int last = result.coordinateCounts.back();
        result.coordinateCounts.pop_back();
        if (last > 0 && std::size_t(last) <= result.coordinates.size())
            result.coordinates.resize(result.coordinates.size() - std::size_t(last));
    }

    // 5. The result must match the meshes' solved polygons.
    if (exportedMeshes_.size() != result.coordinateCounts.size())
        return fail("    Maya Mesh Count is different from Kiv Group Count");
    // solvedSizes lists the corner count of each solved polygon in mesh order. It matches the
    // coordinates corner for corner, which reserveDarkTexel relies on.
    std::size_t solvedVertices = 0;
    std::vector<std::size_t> perMesh;
    std::vector<int> solvedSizes;
    for (std::size_t g = 0; g < faces.size(); ++g) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < faces[g].vertexCounts.size(); ++i)
            if (!unsolved[g][i]) {
                n += std::size_t(faces[g].vertexCounts[i]);
                solvedSizes.push_back(faces[g].vertexCounts[i]);
            }
        perMesh.push_back(n);
        solvedVertices += n;
    }
    if (solvedVertices != result.coordinates.size())
        return fail("    Maya Vertex Count is different from Kiv Vertex Count");
    // The total can match while the meshes differ, so each mesh's solved corners are checked
    // against its own group too.
    for (std::size_t g = 0; g < perMesh.size(); ++g)
        if (perMesh[g] != std::size_t(result.coordinateCounts[g]))
            return fail("    Maya Vertex Count of " +
                        std::string(exportedMeshes_[g].fullPathName().asChar()) +
                        " is different from Kiv Vertex Count of group " + std::to_string(g));
    print("    Done CheckKivResult");

    // 6. Float textures (with a dark texel for the unsolved polygons when there are any).
    std::vector<float> us, vs;
    for (const Float2& uv : result.coordinates) {
        us.push_back(uv[0]);
        vs.push_back(uv[1]);
    }
    Float2 dark{0.0f, 0.0f};
    // The dark texel is reserved only when some polygon is unsolved and a map exists. It may
    // change the first map, its texels and the coordinates in us and vs.
    if (!unsolvedNames.empty() && !result.maps.empty())
        dark = reserveDarkTexel(result.maps.front(), result.texels, us, vs, solvedSizes,
                               kChartDilationTexels);
    std::vector<MadeTexture> made;
    std::string description, textureError;
    if (!makeFloatTextures(result.maps, result.texels, made, description, textureError))
        return fail(textureError.substr(0, textureError.find_last_not_of('\n') + 1));
    if (!result.maps.empty()) print("    Done CreateKivFloatTextureMap");
    // The lit averages are taken from the solver's texels, before finishing smooths or dilates
    // them.
    for (const MadeTexture& m : made) recordLitAverage(m);
    {
        // The charts of the solved polygons, in the atlas as the textures hold it (the dark
        // texel may have added rows and rescaled the coordinates).
        std::vector<Float2> coordinates(us.size());
        for (std::size_t i = 0; i < us.size(); ++i) coordinates[i] = Float2{us[i], vs[i]};
        std::vector<int> polygonSizes;
        const std::vector<PolygonGeometry> geometry =
            polygonGeometry(exportedMeshes_, unsolved, polygonSizes);
        // The geometry skips the same unsolved polygons as the coordinates, so both stay in step.
        const FinishReport finished = finishFloatTextures(
            made, coordinates, polygonSizes, geometry, smoothLightWanted(args_.displayNodes));
        if (!made.empty()) print(atlasFillMessage(finished));
    }

    // 7. History of the solved meshes and old UV sets, then the new UV sets.
    for (const MDagPath& path : exportedMeshes_)
        mel("delete -constructionHistory " + std::string(path.fullPathName().asChar()));
    print("    Delete History of the Solved Meshes for New UvSet Assign");
    for (const MDagPath& path : exportedMeshes_) {
        MFnMesh mesh(path);
        MString current;
        mesh.getCurrentUVSetName(current);
        MStringArray names;
        mesh.getUVSetNames(names);
        // An old VorUv set is made current before it is deleted. The user's current set is then
        // restored by name.
        for (unsigned i = 0; i < names.length(); ++i) {
            if (names[i] == kUvSet) {
                mesh.setCurrentUVSetName(kUvSet);
                mesh.deleteUVSet(kUvSet);
                break;
            }
        }
        mesh.setCurrentUVSetName(current);
    }
    print("    Done DeleteOldVorUvSet");
    // uvPos runs across all meshes and uses up the solved corners' coordinates in order. The
    // corners of unsolved polygons, and any corners beyond the coordinates, get the dark texel
    // instead.
    std::size_t uvPos = 0;
    for (std::size_t g = 0; g < result.coordinateCounts.size(); ++g) {
        const MDagPath& path = exportedMeshes_[g];
        MFnMesh mesh(path);
        MString current;
        mesh.getCurrentUVSetName(current);
        MIntArray counts, ids;
        MFloatArray uArray, vArray;
        int id = 0;
        std::size_t polygon = 0;
        for (MItMeshPolygon it(path); !it.isDone(); it.next(), ++polygon) {
            const int n = int(it.polygonVertexCount());
            counts.append(n);
            const bool solved = polygon < unsolved[g].size() && !unsolved[g][polygon];
            for (int k = 0; k < n; ++k) {
                // Each polygon corner gets a UV id of its own, so no UV is shared between faces
                // and the chart seams stay apart.
                ids.append(id++);
                if (solved && uvPos < us.size()) {
                    uArray.append(us[uvPos]);
                    vArray.append(vs[uvPos]);
                    ++uvPos;
                } else {
                    uArray.append(dark[0]);
                    vArray.append(dark[1]);
                }
            }
        }
        MString name(kUvSet);
        const MStatus created = mesh.createUVSet(name);
        // Each step runs only if the step before it succeeded. The first failure is reported as
        // INVALID for an invalid parameter and as FAILURE otherwise, and the user's current set is
        // restored either way.
        const MStatus set = created ? mesh.setUVs(uArray, vArray, &name) : created;
        const MStatus assigned = set ? mesh.assignUVs(counts, ids, &name) : set;
        const char* outcome = assigned ? "SUCCESS"
                              : assigned.statusCode() == MS::kInvalidParameter ? "INVALID"
                                                                               : "FAILURE";
        mesh.setCurrentUVSetName(current);
        print("            " + std::string(path.fullPathName().asChar()) +
              ": CreateVorUvMap : " + outcome);
    }
    print("    Done CreateKivUvMap");

    // 8. The UV chooser feeds the new sets to the display nodes; they get the texture handle.
    MStringArray choosers;
    // An earlier chooser of the same name is deleted so that its old connections do not survive
    // into this solve.
    MGlobal::executeCommand("ls -typ uvChooser", choosers);
    for (unsigned i = 0; i < choosers.length(); ++i)
        if (choosers[i] == kUvChooser) mel(std::string("delete ") + kUvChooser);
    if (!mel(std::string("shadingNode -asUtility uvChooser -name ") + kUvChooser))
        return fail(std::string("    Error - cannot make the node ") + kUvChooser);
    for (std::size_t i = 0; i < exportedMeshes_.size(); ++i) {
        const std::string p = exportedMeshes_[i].fullPathName().asChar();
        const int n = MFnMesh(exportedMeshes_[i]).numUVSets();
        if (n <= 0) continue;
        int found = 0, k = 0;
        // Sparse indices are skipped; a failing query means there are no more sets.
        for (; found < n; ++k) {
            MString setName;
            if (!MGlobal::executeCommand(
                    MString(("getAttr " + p + ".uvSet[" + std::to_string(k) + "].uvSetName").c_str()),
                    setName))
                break;
            if (setName.length() > 0) ++found;
        }
        // If the query failed before all sets were found, the mesh gets no chooser input. Input i
        // always belongs to exported mesh i.
        if (found < n) continue;
        mel("connectAttr -f " + p + ".uvSet[" + std::to_string(k - 1) + "].uvSetName " +
            kUvChooser + ".uvSets[" + std::to_string(i) + "]");
    }
    for (const std::string& node : args_.displayNodes)
        if (!mel(std::string("connectAttr -f ") + kUvChooser + ".outUv " + node + ".uvCoord"))
            return fail("    Error - cannot connect " + std::string(kUvChooser) + ".outUv to " +
                        node + ".uvCoord");
    print("    Done ConnectFloatTextureMapToUvMap");

    const std::vector<std::string> words = splitAtSpaces(description);
    // The description's second word is the first texture's handle. When it is absent or "0", the
    // display nodes' floatTexture attribute is left as it was.
    if (words.size() > 1 && words[1] != "0")
        for (const std::string& node : args_.displayNodes)
            if (!mel("setAttr " + node + ".floatTexture " + words[1]))
                return fail("    Error - cannot set " + node + ".floatTexture");
    print("    Done SetFloatTextureAddressToConnectedNode");

    // 9. A solve the shot limit ended before the convergence target is delivered, with a word.
    if (outcome_.known && args_.indirectLightShoot != 0 && outcome_.limit > 0 &&
        outcome_.indirectShots >= outcome_.limit && outcome_.convergence < outcome_.target) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "VOR_generateFloatTextureCmd: the solve reached the shot limit (%d shots) "
                      "at convergence %.3f, short of the target %.3f; the result is delivered as "
                      "it is. Raise the maximum shoot count (argument 4) for a finer solve.",
                      outcome_.limit, double(outcome_.convergence), double(outcome_.target));
        print("    Stopped at the Shot Limit before the Convergence Target");
        displayWarning(text);
    }
    mel("VOR_giProgressBarClose");
    // On success, the description of the made textures becomes the command's result.
    return description;
}

void* SolvedExposureCmd::creator() { return new SolvedExposureCmd; }

MStatus SolvedExposureCmd::doIt(const MArgList& args) {
    if (args.length() != 1) {
        displayError("VOR_solvedExposure: give one VOR_floatTexture node");
        return MS::kFailure;
    }
    const std::string node = args.asString(0).asChar();
    // The handle is read from the node with getAttr. Handle 0, and handles no solve of this
    // session recorded, are refused.
    int handle = 0;
    if (!MGlobal::executeCommand(MString(("getAttr " + node + ".floatTexture").c_str()), handle)) {
        displayError(MString(("VOR_solvedExposure: " + node + " has no floatTexture attribute").c_str()));
        return MS::kFailure;
    }
    auto found = litAverages().find(handle);
    if (handle == 0 || found == litAverages().end()) {
        displayError(MString(("VOR_solvedExposure: " + node +
                              " holds no texture of a solve in this session (solve first)").c_str()));
        return MS::kFailure;
    }
    // The result is the lit-texel mean recorded for that handle when its texture was made.
    setResult(double(found->second));
    return MS::kSuccess;
}

void* SolvedColorCmd::creator() { return new SolvedColorCmd; }

MStatus SolvedColorCmd::doIt(const MArgList& args) {
    if (args.length() != 1) {
        displayError("VOR_solvedColor: give one shading group");
        return MS::kFailure;
    }
    const std::string group = args.asString(0).asChar();
    // Colours are keyed by shading group name and come from the last solve that reached
    // writeMaterials. The result is three doubles in channel order.
    auto found = solvedColors().find(group);
    if (found == solvedColors().end()) {
        displayError(MString(("VOR_solvedColor: the last solve did not include " + group).c_str()));
        return MS::kFailure;
    }
    MDoubleArray rgb;
    for (float c : found->second) rgb.append(double(c));
    setResult(rgb);
    return MS::kSuccess;
}
