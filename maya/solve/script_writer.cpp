/*
 * Turns solve records into the solver's command lines: each ScriptWriter method prints a command
 * name, that command's integer code, and its arguments, then flushes. writeMeshPolygons builds one
 * PolygonRecord per triangle or quad and hands it to ScriptWriter::polygon. Along the way it
 * records rejected polygons and survey faces in the shared ExportState. hdriLight sets a status
 * bit that solveTail and emptyTail read later, so the HDRI light must be written before either
 * tail. surveyFacesAllOutward then judges the collected survey faces as a whole.
 */
#include "maya/solve/script_writer.h"

#include <cstdint>

namespace kiv::solve {
namespace {

// 1/pi as the angle conversions of the light lines use it.
constexpr double kInvPi = 0.3183098861837907;

// Numbers are written with nine significant digits ("%.9g"), which read back to the same
// single-precision value the solver keeps: no value collapses to 0 or loses its digits.
double f32(double v) { return static_cast<double>(static_cast<float>(v)); }

}  // namespace

// Splits only at ' ' characters; tabs stay inside parts. Runs of spaces and leading or trailing
// spaces make no empty parts, e.g. " a  b " gives {"a", "b"}. Empty text gives an empty vector.
std::vector<std::string> splitAtSpaces(const std::string& text) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == ' ') {
            if (!current.empty()) parts.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before new characters
            // are appended.
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

// Starts from 1 per channel, so with scaling off the scales are ignored. With scaling on and
// scales 2, 0.5 and 1, the result is (2, 0.5, 1).
Float3 hdriEnergy(bool scalingOn, float scaleR, float scaleG, float scaleB) {
    Float3 e{1.0f, 1.0f, 1.0f};
    if (scalingOn) {
        e[0] *= scaleR;
        e[1] *= scaleG;
        e[2] *= scaleB;
    }
    return e;
}

void ScriptWriter::header(const SolveArguments& a) {
    std::fprintf(out_, "SceneCreate %d\n", 0);
    std::fprintf(out_, "SceneInitialize %d\n", 2);
    std::fprintf(out_, "ParameterSetConvergence %d %.9g\n", 20, a.convergence);
    std::fprintf(out_, "ParameterSetMaxShootCount %d %d\n", 22, a.maxShootCount);
    std::fprintf(out_, "ParameterSetDirectLightShoot %d %d\n", 24, a.directLightShoot);
    std::fprintf(out_, "ParameterSetIndirectLightShoot %d %d\n", 26, a.indirectLightShoot);
    std::fprintf(out_, "DisplaySetGamma %d %.9g\n", 30, a.gamma);
    std::fprintf(out_, "DisplaySetReferenceEnergy %d %.9g\n", 38, a.referenceEnergy);
    std::fprintf(out_, "DisplaySetAutoReferenceEnergy %d %d\n", 42, a.autoReferenceEnergy);
    std::fflush(out_);
}

void ScriptWriter::surfaceStack() {
    std::fprintf(out_, "SurfaceInitializeStack %d\n", 54);
    std::fprintf(out_, "SurfaceSetCheckOnOnePlane %d %d\n", 68, 0);
    std::fflush(out_);
}

void ScriptWriter::material(const MaterialRecord& m) {
    std::fprintf(out_, "AttributeSetDiffuse %d %.9g %.9g %.9g\n", 159, m.diffuse[0], m.diffuse[1],
                 m.diffuse[2]);
    std::fprintf(out_, "AttributeSetSpecular %d %.9g %.9g %.9g\n", 160, m.specular[0], m.specular[1],
                 m.specular[2]);
    std::fprintf(out_, "AttributeSetEmission %d %.9g %.9g %.9g\n", 161, m.emission[0],
                 m.emission[1], m.emission[2]);
    std::fprintf(out_, "AttributeSetTransparency %d %.9g %.9g %.9g\n", 164, m.transparency[0],
                 m.transparency[1], m.transparency[2]);
    std::fprintf(out_, "AttributeSetReflectivity %d %.9g\n", 162, m.reflectivity);
    std::fprintf(out_, "AttributeSetShineness %d %.9g\n", 163, m.shininess);
    std::fprintf(out_, "AttributeSetRefractionIndex %d %.9g\n", 165, m.refractionIndex);
    // Every material gets the same 64 x 64 texture size, whatever the record holds.
    std::fprintf(out_, "AttributeSetTextureSize %d %.9g %.9g\n", 166, 64.0, 64.0);
    // The value lines above only stage attributes; this line registers them under the name, so it
    // must come last.
    std::fprintf(out_, "AttributeInstanciate %d %s\n", 155, m.name.c_str());
}

void ScriptWriter::endMaterials() {
    std::fprintf(out_, "AttributeEndInstance %d\n", 157);
    std::fflush(out_);
}

void ScriptWriter::polygon(const PolygonRecord& p) {
    std::fprintf(out_, "SurfaceSetFlags %d %d\n", 66, p.tag.flags);
    std::fprintf(out_, "SurfaceSetAttributeName %d %s\n", 62, p.tag.name.c_str());
    std::fprintf(out_, "SurfaceSetGroupId %d %d\n", 67, p.groupId);
    // The loops run over the whole fixed arrays, so a triangle still writes a fourth corner,
    // normal and uv (zeros unless set), and normals are written even when hasNormals is 0. After
    // the code, each line therefore carries 4 integers, 12 + 12 + 8 values, the interval and a
    // trailing 1: 38 numbers.
    std::fprintf(out_, "SurfaceInstanciate %d %d %d %d %d", 55, 1, p.hasNormals ? 1 : 0,
                 p.hasUvs ? 1 : 0, p.vertexCount);
    for (const auto& v : p.positions) std::fprintf(out_, " %.9g %.9g %.9g", v[0], v[1], v[2]);
    for (const auto& n : p.normals) std::fprintf(out_, " %.9g %.9g %.9g", n[0], n[1], n[2]);
    for (const auto& t : p.uvs) std::fprintf(out_, " %.9g %.9g", t[0], t[1]);
    // The interval is a double and is rounded to float first, like the light positions.
    std::fprintf(out_, " %.9g 1\n", f32(p.interval));
    std::fflush(out_);
}

void ScriptWriter::endSurfaces() {
    std::fprintf(out_, "SurfaceEndInstance %d\n", 72);
    std::fflush(out_);
}

void ScriptWriter::directionalLight(const DirectionalLightRecord& l, ExportState& state) {
    std::fprintf(out_, "DirectionalLightInstanciate %d %.9g %.9g %.9g %.9g %.9g %.9g\n", 378, l.energy[0],
                 l.energy[1], l.energy[2], l.direction[0], l.direction[1], l.direction[2]);
    std::fflush(out_);
    ++state.lightLines;
}

void ScriptWriter::pointLight(const PointLightRecord& l, ExportState& state) {
    std::fprintf(out_, "PointLightInstanciate %d %.9g %.9g %.9g %.9g %.9g %.9g 0.0 KIV_INFINITY\n", 394,
                 l.energy[0], l.energy[1], l.energy[2], f32(l.position[0]), f32(l.position[1]),
                 f32(l.position[2]));
    std::fflush(out_);
    ++state.lightLines;
}

void ScriptWriter::spotLight(const SpotLightRecord& l, ExportState& state) {
    // Both angles are converted from radians to degrees. field is half the cone plus the penumbra;
    // beam is half the cone. With a cone of 1.0 and a penumbra of 0.1, field = 0.6 x 57.2958 =
    // 34.38 and beam = 1.0 x 28.648 = 28.65.
    const double field = (l.coneAngle / 2.0 + l.penumbraAngle) * (180.0 * kInvPi);
    const double beam = l.coneAngle * (90.0 * kInvPi);
    std::fprintf(out_,
                 "SpotLightInstanciate %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g 0 KIV_INFINITY\n",
                 397, l.energy[0], l.energy[1], l.energy[2], f32(l.position[0]),
                 f32(l.position[1]), f32(l.position[2]), l.direction[0], l.direction[1],
                 l.direction[2], f32(field), f32(beam));
    std::fflush(out_);
    ++state.lightLines;
}

void ScriptWriter::areaLightMaterial(const AreaLightRecord& l) {
    // Only name, diffuse and emission are set; every other attribute keeps MaterialRecord's
    // defaults. The shared name is how the quad's SurfaceSetAttributeName line finds this
    // material.
    MaterialRecord m;
    m.name = l.name;
    m.diffuse = {0.0f, 0.0f, 0.0f};
    m.emission = l.exitance;
    material(m);
}

void ScriptWriter::areaLight(const AreaLightRecord& l, double interval, int groupId,
                             ExportState& state) {
    PolygonRecord p;
    p.tag.flags = 4;  // receives nothing
    p.tag.name = l.name;
    p.groupId = groupId;
    // The four corners are copied as given; normals and uvs stay zero and their flags stay false.
    p.vertexCount = 4;
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c) p.positions[k][c] = l.corners[k][c];
    p.interval = interval;
    polygon(p);
    // The quad is written as a surface, yet it is counted among the light lines.
    ++state.lightLines;
}

void ScriptWriter::hdriLight(const HdriLightRecord& l, const SolveArguments& a,
                             ExportState& state) {
    std::fprintf(out_, "HDRILightInstanciate %d %.9g %.9g %.9g %.9g %.9g %.9g", 390, l.energy[0], l.energy[1],
                 l.energy[2], f32(l.position[0]), f32(l.position[1]), f32(l.position[2]));
    // Each of the matrix elements is rounded to float before printing.
    for (double m : l.matrix) std::fprintf(out_, " %.9g", f32(m));
    // The axis codes and the sky type are single raw bytes, not digits.
    std::fprintf(out_, " %s %c %c %d %d %c\n", l.fileName.c_str(), a.hdriUpAxis, a.hdriDirAxis,
                 a.hdriStack, a.hdriSlice, a.hdriSkylightType);
    std::fflush(out_);
    // solveTail and emptyTail test this bit, so both must run after any HDRI light.
    state.status |= kWroteHdriLight;
    ++state.lightLines;
}

void ScriptWriter::instanceCounts() {
    std::fprintf(out_, "SurfaceGetInstanceCount %d\n", 69);
    std::fprintf(out_, "LightGetInstanceCount %d\n", 129);
    std::fflush(out_);
}

void ScriptWriter::solveTail(const ExportState& state, const std::string& rootDir) {
    // Mode 16 (the byte 0x10) switches the solution to the environment-light passes.
    if (state.status & kWroteHdriLight) std::fprintf(out_, "RadiositySetCurrentMode %d %c\n", 328, 16);
    std::fprintf(out_, "LightmapSetNumComponents %d 4\n", 181);
    std::fprintf(out_, "LightmapInstanciateAll %d\n", 180);
    std::fprintf(out_, "VertexCreate %d\n", 274);
    std::fprintf(out_, "ParameterSetUseTextureDiffuse %d %d\n", 18, -1);
    std::fprintf(out_, "RadiosityInitialize %d\n", 202);
    std::fprintf(out_, "RadiositySetCurrentDir %d %s\n", 330, rootDir.c_str());
    std::fflush(out_);
}

void ScriptWriter::emptyTail(const ExportState& state) {
    // No solve-preparation lines follow here, so the registries are closed directly. LightEnd is
    // left out once an HDRI light has been written.
    std::fprintf(out_, "MapEnd %d\n", 267);
    std::fprintf(out_, "SurfaceEnd %d\n", 224);
    if (!(state.status & kWroteHdriLight)) std::fprintf(out_, "LightEnd %d\n", 248);
    std::fflush(out_);
}

namespace {

// The centre is the mean of the first n corners. The normal is the plain sum of the vertex
// normals, never normalised, since only its direction matters to surveyFacesAllOutward.
SurveyFace surveyFaceOf(const PolygonRecord& p) {
    SurveyFace face;
    const int n = p.vertexCount;
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < 3; ++c) {
            face.centre[c] += p.positions[k][c] / float(n);
            face.normal[c] += p.normals[k][c];
        }
    if (!p.hasNormals) {
        // The winding's normal: the sum of the corners' cross products (Newell's rule).
        face.normal = {0.0f, 0.0f, 0.0f};
        // Example: corners (0,0,0), (1,0,0), (1,1,0), (0,1,0). Only the k = 2 step adds to z, (1 -
        // 0) x (1 + 1) = 2, giving the normal (0,0,2), twice the area and pointing toward +z.
        for (int k = 0; k < n; ++k) {
            const float* a = p.positions[k];
            const float* b = p.positions[(k + 1) % n];
            face.normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
            face.normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
            face.normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
        }
    }
    return face;
}

}  // namespace

// Fewer than two faces, including none, is false. For a unit cube with outward normals, the +x
// face has offset (0.5,0,0) and d = 0.5, so the cube passes. Flipping one face gives d = -0.5 and
// false. A face centred on the common centre gives d = 0, and a NaN fails the !(d > 0) test too.
bool surveyFacesAllOutward(const std::vector<SurveyFace>& faces) {
    if (faces.size() < 2) return false;
    double centre[3] = {0.0, 0.0, 0.0};
    for (const SurveyFace& f : faces)
        for (int c = 0; c < 3; ++c) centre[c] += f.centre[c] / double(faces.size());
    for (const SurveyFace& f : faces) {
        double d = 0.0;
        for (int c = 0; c < 3; ++c) d += (double(f.centre[c]) - centre[c]) * double(f.normal[c]);
        if (!(d > 0.0)) return false;
    }
    return true;
}

int writeMeshPolygons(ScriptWriter& writer, const MeshRecord& mesh, const SolveArguments& args,
                      ExportState& state) {
    const bool meshHasNormals = !mesh.normals.empty();
    const bool meshHasUvs = !mesh.uvs.empty();
    // The tag carries over: a polygon whose shaderIndex is out of range keeps the previous
    // polygon's tag, or mesh.initial for the first one.
    SurfaceTag tag = mesh.initial;
    int written = 0;
    for (std::size_t pi = 0; pi < mesh.polygons.size(); ++pi) {
        const MeshRecord::Polygon& poly = mesh.polygons[pi];
        const std::size_t n = poly.vertices.size();
        if (n < 3 || n > 4) {
            // The index is the polygon's position in mesh.polygons, counting rejected ones. The
            // polygon is not written and not counted.
            state.rejected.push_back({mesh.name, static_cast<int>(pi)});
            continue;
        }
        PolygonRecord rec;
        rec.vertexCount = static_cast<int>(n);
        rec.hasNormals = meshHasNormals;
        // Uvs are used only when the mesh has some and this polygon lists at least n of them. One
        // out-of-range uv index then turns them off for the whole polygon.
        bool uvsFound = meshHasUvs && poly.uvs.size() >= n;
        for (std::size_t k = 0; k < n; ++k) {
            const int vi = poly.vertices[k];
            // A vertex index out of range leaves that corner at the record's zero.
            if (vi >= 0 && static_cast<std::size_t>(vi) < mesh.positions.size())
                for (int c = 0; c < 3; ++c) rec.positions[k][c] = mesh.positions[vi][c];
            // hasNormals follows the mesh, not the polygon, so a missing or out-of-range normal
            // stays zero while hasNormals is still true.
            if (meshHasNormals && k < poly.normals.size()) {
                const int ni = poly.normals[k];
                if (ni >= 0 && static_cast<std::size_t>(ni) < mesh.normals.size())
                    for (int c = 0; c < 3; ++c) rec.normals[k][c] = mesh.normals[ni][c];
            }
            if (uvsFound) {
                const int ti = poly.uvs[k];
                if (ti < 0 || static_cast<std::size_t>(ti) >= mesh.uvs.size()) {
                    uvsFound = false;
                } else {
                    rec.uvs[k][0] = mesh.uvs[ti][0];
                    rec.uvs[k][1] = mesh.uvs[ti][1];
                }
            }
        }
        if (!uvsFound)
            for (auto& t : rec.uvs) t[0] = t[1] = 0.0f;
        rec.hasUvs = uvsFound;
        if (poly.shaderIndex >= 0 && static_cast<std::size_t>(poly.shaderIndex) < mesh.shaders.size())
            tag = mesh.shaders[poly.shaderIndex];
        rec.tag = tag;
        // Every polygon of one mesh shares the mesh's visit index as its group.
        rec.groupId = mesh.visitIndex;
        // This is an exact comparison, not a bit test. The survey face is taken from rec after its
        // corners and normals are filled.
        if (tag.flags == kSurveyFlag) {
            rec.interval = args.surveyInterval;
            state.status |= kWroteSurveyPolygon;
            state.surveyFaces.push_back(surveyFaceOf(rec));
        } else {
            rec.interval = args.interval;
        }
        // The mesh's minimum edge length overrides both intervals, survey polygons included.
        if (mesh.useMinEdgeLength) rec.interval = mesh.minEdgeLength;
        writer.polygon(rec);
        ++written;
    }
    // Rejected polygons are not included in this count.
    return written;
}

}  // namespace kiv::solve
