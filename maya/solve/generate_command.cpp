#include "maya/solve/generate_command.h"

#include <maya/MColor.h>
#include <maya/MDistance.h>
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

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/float_texture.h"
#include "maya/solve/float_textures.h"
#include "maya/solve/result_reader.h"
#include "maya/solve/solver_process.h"

using namespace kiv::solve;

namespace {

const char* const kUvChooser = "VorUvChooser";
const char* const kUvSet = "VorUv";

void mel(const std::string& command) { MGlobal::executeCommand(MString(command.c_str())); }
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
    plug.connectedTo(sources, true, false);
    for (unsigned i = 0; i < sources.length(); ++i) {
        MObject node = sources[i].node();
        if (typeName(node) == type) return node;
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
    MPlug input = MFnDependencyNode(shadingEngine).findPlug("surfaceShader", &st);
    if (!st || input.isNull()) return MObject();
    for (const char* type : types) {
        std::set<std::string> visited;
        MObject found = findUpstream(input, type, visited);
        if (!found.isNull()) return found;
    }
    return MObject();
}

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

bool isLeafCandidate(const MDagPath& path) {
    if (path.childCount() != 0) return false;
    MFnDagNode dag(path);
    return !dag.isIntermediateObject() && visibleChain(path);
}

SurfaceTag tagOf(const MObject& shadingGroup) {
    SurfaceTag tag;
    if (shadingGroup.isNull()) return tag;
    tag.flags = findShaderNode(shadingGroup, {"VOR_surveyShader"}).isNull() ? 0 : kSurveyFlag;
    findShaderNode(shadingGroup, {"VOR_surfaceShader"});  // looked up; it changes nothing
    tag.name = nodeName(shadingGroup);
    return tag;
}

// The first renderable set the shape belongs to.
MObject shadingGroupOf(const MDagPath& path) {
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
    const MVector t = MTransformationMatrix(path.inclusiveMatrix()).translation(MSpace::kWorld);
    return {MDistance::internalToUI(t.x), MDistance::internalToUI(t.y),
            MDistance::internalToUI(t.z)};
}

// The environment-image node connected to a point light, directly or through an energy shader.
MObject hdriImageOf(const MObject& light) {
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
                                             std::vector<int>& polygonSizes) {
    std::vector<PolygonGeometry> out;
    std::map<std::string, int> materials;
    for (const MDagPath& path : meshes) {
        std::vector<std::array<double, 3>> points;
        for (MItMeshVertex it(path); !it.isDone(); it.next()) {
            const MPoint p = it.position(MSpace::kWorld);
            points.push_back({p.x, p.y, p.z});
        }
        MObjectArray shaders;
        MIntArray faceShaders;
        MFnMesh(path).getConnectedShaders(0, shaders, faceShaders);
        for (MItMeshPolygon it(path); !it.isDone(); it.next()) {
            const int n = int(it.polygonVertexCount());
            polygonSizes.push_back(n);
            PolygonGeometry g;
            for (int k = 0; k < n; ++k) {
                const unsigned vi = it.vertexIndex(k);
                if (vi < points.size()) g.corners.push_back(points[vi]);
            }
            const unsigned face = it.index();
            const int shader = face < faceShaders.length() ? faceShaders[face] : -1;
            const std::string name =
                shader >= 0 && unsigned(shader) < shaders.length() ? nodeName(shaders[unsigned(shader)]) : "";
            g.material = materials.emplace(name, int(materials.size())).first->second;
            out.push_back(std::move(g));
        }
    }
    return out;
}

// The textures' light is reconstructed unless a display node has the attribute "smoothLight"
// (added by the user, e.g. addAttr -ln smoothLight -at bool) set to 0.
bool smoothLightWanted(const std::vector<std::string>& displayNodes) {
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

}  // namespace

void* GenerateFloatTextureCmd::creator() {
    MGlobal::executeCommand("source \"VOR_giProgressBar.mel\"");
    return new GenerateFloatTextureCmd;
}

Float3 GenerateFloatTextureCmd::diffuseColor(const MObject& shadingEngine) {
    MObject energy = findShaderNode(shadingEngine, {"VOR_energyShader"});
    if (energy.isNull()) {
        // A viewport energy shader names its energy shader through the node feeding its input.
        MObject hw = findShaderNode(shadingEngine, {"VOR_hwEnergyShader"});
        MStatus st;
        MPlug input = hw.isNull() ? MPlug() : MFnDependencyNode(hw).findPlug("InputEnergy", &st);
        MPlugArray sources;
        if (!input.isNull()) input.connectedTo(sources, true, false);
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
    if (energy.isNull()) return {0.5f, 0.5f, 0.5f};
    const Float3 own = colorAttr(energy, "DiffuseColorR", "DiffuseColorG", "DiffuseColorB");
    MStatus st;
    MPlug diffuse = MFnDependencyNode(energy).findPlug("DiffuseColor", &st);
    MPlugArray sources;
    if (st && !diffuse.isNull()) diffuse.connectedTo(sources, true, false);
    for (unsigned i = 0; i < sources.length(); ++i) {
        MObject node = sources[i].node();
        const std::string file = nodeName(node);
        if (typeName(node) != "file" || sources[i].name().asChar() != file + ".outColor") continue;
        MString fileName;
        if (!MGlobal::executeCommand(MString(("getAttr " + file + ".fileTextureName").c_str()),
                                     fileName))
            continue;
        if (auto c = textureColors_.colorOf(fileName.asChar(), readImageAverage)) return *c;
    }
    return own;
}

void GenerateFloatTextureCmd::writeMaterials(ScriptWriter& writer) {
    for (MItDependencyNodes it(MFn::kShadingEngine); !it.isDone(); it.next()) {
        MObject se = it.thisNode();
        MaterialRecord m;
        m.name = nodeName(se);
        m.diffuse = diffuseColor(se);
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
        writer.material(m);
    }
    writer.endMaterials();
}

void GenerateFloatTextureCmd::writeMeshes(ScriptWriter& writer) {
    MStatus st;
    int visit = 0;
    for (MItDag it(MItDag::kBreadthFirst, MFn::kInvalid, &st); !it.isDone(); it.next(), ++visit) {
        MDagPath path;
        it.getPath(path);
        MObject node = path.node();
        if (!node.hasFn(MFn::kMesh) || node.hasFn(MFn::kTransform) || !isLeafCandidate(path))
            continue;
        MeshRecord mesh;
        mesh.name = nodeName(node);
        mesh.visitIndex = visit;
        mesh.initial = tagOf(shadingGroupOf(path));
        MStatus ms, vs;
        MFnMesh fn(path, &ms);
        MItMeshVertex vertices(path, MObject::kNullObj, &vs);
        if (!ms || !vs) continue;
        for (; !vertices.isDone(); vertices.next()) {
            const MPoint p = vertices.position(MSpace::kWorld);
            mesh.positions.push_back({float(MDistance::internalToUI(p.x)),
                                      float(MDistance::internalToUI(p.y)),
                                      float(MDistance::internalToUI(p.z))});
        }
        MFloatArray us, vs2;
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
                if (!polygons.getUVIndex(int(k), uv)) uv = -1;
                poly.uvs.push_back(uv);
            }
            const unsigned index = polygons.index();
            if (index < faceShaders.length()) poly.shaderIndex = faceShaders[index];
            mesh.polygons.push_back(std::move(poly));
        }
        if (writeMeshPolygons(writer, mesh, args_, state_) > 0) exportedMeshes_.push_back(path);
    }
}

void GenerateFloatTextureCmd::writeLights(ScriptWriter& writer) {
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
            rec.energy = hdriEnergy(intAttr(image, "ScalingOn ") != 0, floatAttr(image, "ScaleR"),
                                    floatAttr(image, "ScaleG"), floatAttr(image, "ScaleB"));
            rec.position = worldTranslationUi(path);
            double m[4][4];
            MTransformationMatrix(path.inclusiveMatrixInverse()).asMatrix().get(m);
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

std::string GenerateFloatTextureCmd::fail(const std::string& message) {
    if (!message.empty()) print(message);
    mel("VOR_giProgressBarClose");
    return "Error: ";
}

MStatus GenerateFloatTextureCmd::doIt(const MArgList& args) {
    MString root;
    MGlobal::executeCommand("workspace -q -rd", root);
    scriptPath_ = std::string(root.asChar()) + "out.kvb";
    resultPath_ = std::string(root.asChar()) + "out.kve";
    std::FILE* script = std::fopen(scriptPath_.c_str(), "w");
    if (!script) {
        print("    Error - Can't write " + scriptPath_);
        setResult("Error: ");
        return MS::kSuccess;
    }
    if (args.length() != 12) {
        std::fclose(script);
        setResult("Error: Please Set Arguments.\n");
        return MS::kSuccess;
    }
    args_.interval = float(args.asDouble(0));
    args_.surveyInterval = float(args.asDouble(1));
    args_.convergence = float(args.asDouble(2));
    args_.maxShootCount = args.asInt(3);
    args_.directLightShoot = args.asInt(4);
    args_.indirectLightShoot = args.asInt(5);
    args_.hdriStack = args.asInt(6);
    args_.hdriSlice = args.asInt(7);
    args_.hdriUpAxis = char(args.asInt(8));
    args_.hdriDirAxis = char(args.asInt(9));
    args_.hdriSkylightType = char(args.asInt(10));
    args_.displayNodes = splitAtSpaces(args.asString(11).asChar());

    mel("VOR_giProgressBarOpen");
    mel("VOR_giProgressBarSetStatus \"Instanciate Objects\"");
    mel("print \"    Instanciate Objects\\n\"");
    MStatus st;
    { MItDag probe(MItDag::kBreadthFirst, MFn::kInvalid, &st); }
    if (!st) {
        mel("VOR_giProgressBarClose");
        std::fclose(script);
        return st;
    }
    ScriptWriter writer(script);
    writer.header(args_);
    writer.surfaceStack();
    exportedMeshes_.clear();
    state_ = ExportState{};
    textureColors_.clear();
    writeMaterials(writer);
    writeMeshes(writer);
    writer.endSurfaces();
    mel("VOR_giProgressBarSetStatus \"Instanciate Lights\"");
    mel("print \"    Instanciate Lights\\n\"");
    writeLights(writer);
    writer.instanceCounts();
    if (exportedMeshes_.empty() || state_.lightLines == 0) {
        mel("VOR_giProgressBarSetStatus \"No Object or No Light.\"");
        mel("print\"    No Object or No Light.\\n\"");
        mel("VOR_giProgressBarClose");
        writer.emptyTail(state_);
        std::fclose(script);
        setResult("Error: No Object or No Light.\n");
        return MS::kSuccess;
    }
    MGlobal::executeCommand("workspace -q -rd", root);
    mel("VOR_giProgressBarSetStatus \"Start Generation\"");
    mel("print\"    Start Generation\\n\"");
    writer.solveTail(state_, root.asChar());
    std::fclose(script);
    setResult(MString(solveAndImport().c_str()));
    return MS::kSuccess;
}

std::string GenerateFloatTextureCmd::solveAndImport() {
    // 1. Run the solver.
    const std::string solver = locateSolver(moduleDirectory());
    RunOutcome run;
    if (solver.empty())
        run.message = "cannot find KivBatch beside the plug-in or on the search path";
    else
        run = runProgram(solver, {solver, scriptPath_, resultPath_});
    if (!run.ok) print("    Error - Solver: " + run.message);

    // 2. Read the result.
    ResultData result;
    std::string readError;
    bool readOk = false;
    if (run.ok) {
        std::ifstream in(resultPath_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        readOk = readResult(text.str(), result, readError);
    }

    // 3. Delete both exchange files.
    for (const std::string& problem : removeFiles({scriptPath_, resultPath_}))
        print("    Error - " + problem);
    mel("print \"    Done DeleteKvbKveFile\\n\"");
    if (!run.ok) return fail("");
    if (!readOk) return fail("    Error - Result file: " + readError);

    // 4. Polygons the solver did not take are deleted from the meshes.
    std::vector<MeshFaces> faces;
    for (const MDagPath& path : exportedMeshes_) {
        MeshFaces mesh;
        mesh.name = nodeName(path.node());
        for (MItMeshPolygon it(path); !it.isDone(); it.next())
            mesh.vertexCounts.push_back(int(it.polygonVertexCount()));
        faces.push_back(std::move(mesh));
    }
    const std::vector<RejectedPolygon> rejected = findRejectedPolygons(faces, result.surfaceIndices);
    if (!rejected.empty()) {
        mel("select -cl");
        for (const RejectedPolygon& r : rejected) {
            const std::string face = r.mesh + ".f[" + std::to_string(r.index) + "]";
            mel("print \"\t\tBad Shape: " + face + "\\n\"");
            mel("select -tgl " + face);
        }
        mel("print \"    Found Bad Shapes. Force to Delete Them for Calculation\\n\"");
        mel("delete");
    }

    // 5. The result must match the meshes as they are now.
    if (exportedMeshes_.size() != result.coordinateCounts.size())
        return fail("    Maya Mesh Count is different from Kiv Group Count");
    std::size_t faceVertices = 0;
    std::vector<std::size_t> perMesh;
    for (const MDagPath& path : exportedMeshes_) {
        std::size_t n = 0;
        for (MItMeshPolygon it(path); !it.isDone(); it.next()) n += it.polygonVertexCount();
        perMesh.push_back(n);
        faceVertices += n;
    }
    if (faceVertices != result.coordinates.size())
        return fail("    Maya Vertex Count is different from Kiv Vertex Count");
    for (std::size_t g = 0; g < perMesh.size(); ++g)
        if (perMesh[g] != std::size_t(result.coordinateCounts[g]))
            return fail("    Maya Vertex Count of " +
                        std::string(exportedMeshes_[g].fullPathName().asChar()) +
                        " is different from Kiv Vertex Count of group " + std::to_string(g));
    print("    Done CheckKivResult");

    // 6. Float textures.
    std::vector<MadeTexture> made;
    std::string description, textureError;
    if (!makeFloatTextures(result.maps, result.texels, made, description, textureError))
        return fail(textureError.substr(0, textureError.find_last_not_of('\n') + 1));
    if (!result.maps.empty()) print("    Done CreateKivFloatTextureMap");
    {
        std::vector<int> polygonSizes;
        const std::vector<PolygonGeometry> geometry = polygonGeometry(exportedMeshes_, polygonSizes);
        const FinishReport finished = finishFloatTextures(
            made, result.coordinates, polygonSizes, geometry, smoothLightWanted(args_.displayNodes));
        if (!made.empty()) print(atlasFillMessage(finished));
    }

    // 7. History and old UV sets, then the new UV sets.
    mel("DeleteAllHistory");
    mel("delete -all -constructionHistory");
    print("    Delete History of All Objects for New UvSet Assign ");
    for (const MDagPath& path : exportedMeshes_) {
        MFnMesh mesh(path);
        MString current;
        mesh.getCurrentUVSetName(current);
        MStringArray names;
        mesh.getUVSetNames(names);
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
    std::size_t uvPos = 0;
    for (std::size_t g = 0; g < result.coordinateCounts.size(); ++g) {
        const MDagPath& path = exportedMeshes_[g];
        MFnMesh mesh(path);
        MString current;
        mesh.getCurrentUVSetName(current);
        MIntArray counts, ids;
        int id = 0;
        for (MItMeshPolygon it(path); !it.isDone(); it.next()) {
            const int n = int(it.polygonVertexCount());
            counts.append(n);
            for (int k = 0; k < n; ++k) ids.append(id++);
        }
        MFloatArray us, vs;
        for (int i = 0; i < result.coordinateCounts[g]; ++i, ++uvPos) {
            us.append(result.coordinates[uvPos][0]);
            vs.append(result.coordinates[uvPos][1]);
        }
        MString name(kUvSet);
        const MStatus created = mesh.createUVSet(name);
        const MStatus set = created ? mesh.setUVs(us, vs, &name) : created;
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
    MGlobal::executeCommand("ls -typ uvChooser", choosers);
    for (unsigned i = 0; i < choosers.length(); ++i)
        if (choosers[i] == kUvChooser) mel(std::string("delete ") + kUvChooser);
    mel(std::string("shadingNode -asUtility uvChooser -name ") + kUvChooser);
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
        if (found < n) continue;
        mel("connectAttr -f " + p + ".uvSet[" + std::to_string(k - 1) + "].uvSetName " +
            kUvChooser + ".uvSets[" + std::to_string(i) + "]");
    }
    for (const std::string& node : args_.displayNodes)
        mel(std::string("connectAttr -f ") + kUvChooser + ".outUv " + node + ".uvCoord");
    print("    Done ConnectFloatTextureMapToUvMap");

    const std::vector<std::string> words = splitAtSpaces(description);
    if (words.size() > 1 && words[1] != "0")
        for (const std::string& node : args_.displayNodes)
            mel("setAttr " + node + ".floatTexture " + words[1]);
    print("    Done SetFloatTextureAddressToConnectedNode");
    mel("VOR_giProgressBarClose");
    return description;
}
