// The "Geometry" blocks of one mesh: shading groups, shader roles, materials, textures and the
// polygons read from the host into a GeometryBuilder.
#include <maya/MFloatArray.h>
#include <maya/MFloatVectorArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MGlobal.h>
#include <maya/MImage.h>
#include <maya/MItDependencyGraph.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MObjectArray.h>
#include <maya/MPlugArray.h>
#include <maya/MPointArray.h>
#include <maya/MStringArray.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "maya/exporter/file_services.h"
#include "maya/exporter/host_access.h"
#include "maya/exporter/tolva_geometry.h"
#include "maya/exporter/tolva_translator.h"
#include "maya/exporter/tone_curve.h"

namespace kiv {

namespace {

struct UvSet {
    MString name;
    MFloatArray u;
    MFloatArray v;
    MObjectArray textures;
};

struct MeshData {
    MPointArray points;
    MFloatVectorArray normals;
    std::vector<UvSet> uvSets;
};

// A filled texture channel: the texture node and the index of the UV set its coordinates come
// from (the number of UV sets when no set names the texture, which means set 0).
struct ChannelTexture {
    MObject node;
    unsigned uvSet = 0;
};

struct ShaderRoles {
    MObject energy;
    MObject survey;
    MObject system;
};

bool sameNode(const MObject& a, const MObject& b) { return !a.isNull() && a == b; }

unsigned uvSetOf(const MeshData& mesh, const MObject& texture) {
    for (unsigned s = 0; s < mesh.uvSets.size(); ++s) {
        const MObjectArray& textures = mesh.uvSets[s].textures;
        for (unsigned t = 0; t < textures.length(); ++t) {
            if (sameNode(textures[t], texture)) return s;
        }
    }
    return static_cast<unsigned>(mesh.uvSets.size());
}

// Walks upstream from the shading group's surface shader plug, giving each node the first role
// it fits; the walk ends at the first system shader.
ShaderRoles findRoles(MPlug& surfaceShader) {
    ShaderRoles roles;
    MStatus status;
    MItDependencyGraph it(surfaceShader, MFn::kInvalid, MItDependencyGraph::kUpstream,
                          MItDependencyGraph::kBreadthFirst, MItDependencyGraph::kPlugLevel,
                          &status);
    if (!status) return roles;
    for (; !it.isDone(); it.next()) {
        const MObject node = it.currentItem();
        const MString name = nameOf(node);
        const MString type = typeNameOf(node);
        MGlobal::displayInfo("Found node " + name + ":" + type);
        if (roles.energy.isNull() && type == "VOR_energyShader") {
            roles.energy = node;
            MGlobal::displayInfo("Found energyShader " + name);
        } else if (roles.survey.isNull() && type == "VOR_surveyShader") {
            roles.survey = node;
            MGlobal::displayInfo("Found surveyShader " + name);
            MFnDependencyNode survey(node);
            MPlug outColor = survey.findPlug("outColor", &status);
            MPlugArray connections;
            if (status && outColor.connectedTo(connections, true, true) &&
                connections.length() > 0) {
                roles.energy = connections[0].node();
                MGlobal::displayInfo("Found energyShader " + nameOf(roles.energy));
            }
        } else if (roles.system.isNull() &&
                   (type == "lambert" || type == "phong" || type == "phongE" || type == "blinn")) {
            roles.system = node;
            MGlobal::displayInfo("Found systemdefaultShader " + name);
            break;
        }
    }
    return roles;
}

// The first file texture upstream of the plug `name` of `node`, or a null object.
MObject fileTextureUpstream(const MObject& node, const char* name) {
    MStatus status;
    MFnDependencyNode fn(node, &status);
    if (!status) return MObject::kNullObj;
    MPlug plug = fn.findPlug(name, &status);
    if (!status) return MObject::kNullObj;
    MItDependencyGraph it(plug, MFn::kFileTexture, MItDependencyGraph::kUpstream,
                          MItDependencyGraph::kBreadthFirst, MItDependencyGraph::kNodeLevel,
                          &status);
    if (!status) return MObject::kNullObj;
    it.disablePruningOnFilter();
    return it.isDone() ? MObject::kNullObj : it.currentItem();
}

void readColor(const MObject& node, const char* r, const char* g, const char* b, float* color) {
    color[0] = plugValue(node, r, color[0]);
    color[1] = plugValue(node, g, color[1]);
    color[2] = plugValue(node, b, color[2]);
}

// Material values and filled channels from the shader roles.
Material buildMaterial(const ShaderRoles& roles, const MeshData& mesh,
                       std::array<ChannelTexture, kTextureChannelCount>& channels) {
    Material m;
    const auto fill = [&](TextureChannel channel, const MObject& texture) {
        channels[static_cast<int>(channel)] = {texture, uvSetOf(mesh, texture)};
    };
    const auto empty = [&](TextureChannel channel) {
        return channels[static_cast<int>(channel)].node.isNull();
    };
    if (!roles.survey.isNull()) {
        const MObject source = firstSource(roles.survey, "Intensity");
        if (!source.isNull()) fill(TextureChannel::kEnergy, source);
    }
    if (!roles.energy.isNull()) {
        if (empty(TextureChannel::kEnergy)) {
            const MObject source = firstSource(roles.energy, "InputEnergy");
            if (!source.isNull()) fill(TextureChannel::kEnergy, source);
        }
        readColor(roles.energy, "DiffuseColorR", "DiffuseColorG", "DiffuseColorB", m.diffuse);
        const MObject texture = fileTextureUpstream(roles.energy, "DiffuseColor");
        if (!texture.isNull()) {
            fill(TextureChannel::kDiffuse, texture);
            m.diffuse[0] = m.diffuse[1] = m.diffuse[2] = 1.0f;
        }
    }
    if (!roles.system.isNull()) {
        const MObject& s = roles.system;
        if (empty(TextureChannel::kDiffuse)) {
            readColor(s, "colorR", "colorG", "colorB", m.diffuse);
            const MObject texture = fileTextureUpstream(s, "color");
            if (!texture.isNull()) {
                fill(TextureChannel::kDiffuse, texture);
                m.diffuse[0] = m.diffuse[1] = m.diffuse[2] = 1.0f;
            }
        }
        readColor(s, "specularColorR", "specularColorG", "specularColorB", m.specular);
        MObject texture = fileTextureUpstream(s, "specularColor");
        if (!texture.isNull()) {
            fill(TextureChannel::kSpecular, texture);
            m.specular[0] = m.specular[1] = m.specular[2] = 1.0f;
        }
        m.transparency = plugValue(s, "transparencyG", m.transparency);
        texture = fileTextureUpstream(s, "transparency");
        if (!texture.isNull()) {
            fill(TextureChannel::kTransparency, texture);
            m.transparency = 1.0;
        }
        m.reflectivity = plugValue(s, "reflectivity", m.reflectivity);
        m.eccentricity = plugValue(s, "eccentricity", m.eccentricity);
    }
    return m;
}

// Whether an error number says that data did not reach the disk.
bool isWriteError(int error) {
    return error == ENOSPC || error == EFBIG || error == EDQUOT || error == EIO;
}

// Writes `image` as an SGI file at `path`. A failed write is an error of the export: the
// partial file is removed and the path reported with the system's reason. The image writer
// may report success for a file that a full disk or a size limit cut short, so a write error
// left in errno counts as a failure too.
void writeConverted(const MImage& image, const std::string& path, ExportFiles& files) {
    errno = 0;
    const bool written = static_cast<bool>(image.writeToFile(path.c_str(), "sgi"));
    const int error = errno;
    if (written && !isWriteError(error)) return;
    const std::string reason = systemReason(error);
    std::remove(path.c_str());
    MGlobal::displayError(MString("Cannot write the texture ") + path.c_str() + ": " +
                          reason.c_str());
    files.failed(path, reason);
}

// Converts or copies the channel textures into the output directory and names them. Each
// source gets its own file: two images of the same name from different directories become
// "wood.rgb" and "wood_1.rgb", and an image used again keeps the name it was given.
std::vector<TextureFile> exportTextures(
    const std::array<ChannelTexture, kTextureChannelCount>& channels, const ShaderRoles& roles,
    ExportFiles& files) {
    std::vector<TextureFile> written;
    for (int c = 0; c < kTextureChannelCount; ++c) {
        if (channels[c].node.isNull()) continue;
        const std::string path =
            plugValue(channels[c].node, "fileTextureName", MString()).asChar();
        if (path.empty()) continue;
        const CleanName clean = cleanFileName(path);
        const auto channel = static_cast<TextureChannel>(c);
        if (channel != TextureChannel::kEnergy) {
            // Missing or unreadable images still name their converted file: the block is
            // written either way.
            const ExportFiles::Name converted = files.nameFor(path, clean.name + ".rgb");
            MImage image;
            if (converted.first && image.readFromFile(path.c_str())) {
                writeConverted(image, files.directory() + converted.name, files);
            }
            written.push_back({channel, converted.name});
        } else {
            const ExportFiles::Name copy = files.nameFor(path, clean.name + clean.extension);
            const std::string target = files.directory() + copy.name;
            std::string reason;
            if (copy.first && std::filesystem::exists(path) &&
                !copyFileOverwrite(path, target, &reason)) {
                MGlobal::displayError(MString("Cannot write the texture ") + target.c_str() +
                                      ": " + reason.c_str());
                files.failed(target, reason);
            }
            if (copy.first && !roles.energy.isNull()) {
                ToneCurveSettings tone;
                tone.useToneCurve = plugValue(roles.energy, "useHDRShopToneCurve", false);
                tone.curveFile = plugValue(roles.energy, "toneCurveFileName", MString()).asChar();
                tone.exposure = plugValue(roles.energy, "exposureValue", 0.0);
                writeToneCurveSideFile(tone, target);
            }
            written.push_back({channel, copy.name});
        }
    }
    return written;
}

// The corners of the group's polygons as vertex records, with their UVs for the filled channels.
void buildGeometry(const MDagPath& shape, MObject& component, const MeshData& mesh,
                   const std::array<ChannelTexture, kTextureChannelCount>& channels,
                   GeometryBuilder& builder) {
    MStatus status;
    MItMeshPolygon polygon(shape, component, &status);
    if (!status) return;
    std::vector<VertexRecord> corners;
    for (; !polygon.isDone(); polygon.next()) {
        const int count = static_cast<int>(polygon.polygonVertexCount());
        corners.assign(static_cast<std::size_t>(count), VertexRecord{});
        for (int i = 0; i < count; ++i) {
            VertexRecord& r = corners[static_cast<std::size_t>(i)];
            const unsigned vertex = polygon.vertexIndex(i);
            if (vertex < mesh.points.length()) {
                const MPoint& p = mesh.points[vertex];
                r.position = {p.x, p.y, p.z};
            }
            const unsigned normal = polygon.normalIndex(i);
            if (normal < mesh.normals.length()) {
                const MFloatVector& n = mesh.normals[normal];
                r.normal = {n.x, n.y, n.z};
            }
            for (const ChannelTexture& channel : channels) {
                if (channel.node.isNull()) continue;
                UvPair uv;  // a corner without coordinates in the set gets (0, 0)
                const unsigned set = channel.uvSet < mesh.uvSets.size() ? channel.uvSet : 0;
                if (set < mesh.uvSets.size()) {
                    const UvSet& uvSet = mesh.uvSets[set];
                    int id = -1;
                    if (polygon.getUVIndex(i, id, &uvSet.name) && id >= 0 &&
                        static_cast<unsigned>(id) < uvSet.u.length() &&
                        static_cast<unsigned>(id) < uvSet.v.length()) {
                        uv = {uvSet.u[id], uvSet.v[id]};
                    }
                }
                r.uv.push_back(uv);
            }
        }
        builder.addPolygon(corners);
    }
}

}  // namespace

void writeMeshGeometry(TolvaText& text, const MDagPath& shape, ExportFiles& files) {
    MStatus status;
    MFnMesh fnMesh(shape, &status);
    if (!status) return;
    MeshData mesh;
    fnMesh.getPoints(mesh.points, MSpace::kObject);
    fnMesh.getNormals(mesh.normals, MSpace::kObject);
    MStringArray uvSetNames;
    fnMesh.getUVSetNames(uvSetNames);
    for (unsigned s = 0; s < uvSetNames.length(); ++s) {
        MGlobal::displayInfo("Found UvSet " + uvSetNames[s]);
        UvSet set;
        set.name = uvSetNames[s];
        fnMesh.getUVs(set.u, set.v, &set.name);
        fnMesh.getAssociatedUVSetTextures(set.name, set.textures);
        mesh.uvSets.push_back(set);
    }
    const bool castsShadows = plugValue(shape.node(), "castsShadows", true);
    const bool receiveShadows = plugValue(shape.node(), "receiveShadows", true);

    const unsigned instance = shape.isInstanced() ? shape.instanceNumber() : 0;
    MObjectArray sets;
    MObjectArray components;
    fnMesh.getConnectedSetsAndMembers(instance, sets, components, true);
    for (unsigned s = 0; s < sets.length() && s < components.length(); ++s) {
        MFnDependencyNode group(sets[s]);
        MPlug surfaceShader = group.findPlug("surfaceShader", &status);
        if (!status) continue;

        const ShaderRoles roles = findRoles(surfaceShader);
        std::array<ChannelTexture, kTextureChannelCount> channels;
        GeometryBlock block;
        block.name = group.name().asChar();
        block.energyShader = !roles.energy.isNull();
        block.surveyShader = !roles.survey.isNull();
        block.material = buildMaterial(roles, mesh, channels);
        block.castsShadows = castsShadows;
        block.receiveShadows = receiveShadows;
        block.textures = exportTextures(channels, roles, files);

        GeometryBuilder builder;
        MObject component = components[s];
        buildGeometry(shape, component, mesh, channels, builder);
        writeGeometry(text, block, builder);
    }
}

}  // namespace kiv
