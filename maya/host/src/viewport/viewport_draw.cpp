/*
 * Draws the scene through the camera that lookThroughCamera() names and reads the picture back as
 * RGBA. renderView finds the camera first, makes the OpenGL surface current, resets the drawing
 * state, sets the projection and a headlight, and then calls drawMesh for each live mesh on each
 * visible DAG path. drawMesh hands each face to the first shading engine that lists it. Faces go
 * to a hardware shader node (drawWithShader), to lit fixed-function drawing in the material's
 * colour (drawInColour), or, in a mask pass, to flat white or black (drawFlat). All three draws
 * take their triangles from gatherCorners. The camera name returned by lookThroughCamera is the
 * only state kept between calls.
 */
#include "viewport/viewport_draw.h"

#include <GL/gl.h>
#include <maya/M3dView.h>
#include <maya/MDrawRequest.h>
#include <maya/MFnCamera.h>
#include <maya/MGlobal.h>
#include <maya/MPxHwShaderNode.h>

#include <algorithm>
#include <cmath>

#include "core/scene.h"
#include "viewport/gl_context.h"

namespace kivhost::viewport {
namespace {

// The viewport's background grey.
constexpr float kBackground = 0.36f;
// Colour of meshes without a shading engine or without a colour on their material.
constexpr float kDefaultGrey = 0.5f;

// Builds the API path from the scene's node chain, in the order of the list, so that MFnCamera and
// shader nodes can read it.
MDagPath dagPathOf(const std::vector<Node*>& nodes) {
    MDagPath path;
    for (Node* node : nodes) path.kivNodes().push_back(MObject(Scene::get().shared(node)));
    return path;
}

// True only when the attribute reads, has a value and the first value is exactly 0; a missing or
// unreadable attribute counts as non-zero, so nodes without "visibility" stay shown.
bool numberIsZero(Node* node, const char* attribute) {
    std::vector<double> values;
    return Scene::get().getNumbers(node, attribute, values) && !values.empty() && values[0] == 0.0;
}

// Hidden when any node on the path is hidden, or the shape is an intermediate object.
bool pathVisible(const std::vector<Node*>& path) {
    // One zero visibility anywhere on the path (a parent transform or the shape) hides this
    // instance.
    for (Node* node : path)
        if (numberIsZero(node, "visibility")) return false;
    // An empty path counts as visible; otherwise only a readable, non-zero intermediateObject on
    // the last node, the shape, hides it.
    std::vector<double> intermediate;
    return path.empty() ||
           !(Scene::get().getNumbers(path.back(), "intermediateObject", intermediate) &&
             !intermediate.empty() && intermediate[0] != 0.0);
}

void loadMatrix(const MMatrix& m) {
    // Points transform as row vectors (p' = p M); stored row by row, the matrix is the
    // column-vector form that OpenGL expects in its column-major layout.
    double gl[16];
    // Example: the translation in row 3, m(3,0) to m(3,2), lands in gl[12] to gl[14], which is
    // where OpenGL reads the translation column.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) gl[r * 4 + c] = m(r, c);
    glLoadMatrixd(gl);
}

// Filled in by findCamera from the camera's function set; the defaults are replaced whenever
// findCamera succeeds.
struct Camera {
    MMatrix view;  // world to eye
    double near = 0.1, far = 10000.0;
    // For a 90-degree horizontal field this is tan(45°) = 1, so the near plane's half width equals
    // the near distance.
    double tanHalfX = 0.5;  // tangent of half the horizontal field of view
    bool ortho = false;
    double orthoWidth = 30.0;
};

// Accepts a camera shape or a transform; for a transform the first child with the camera function
// set is used. Only the first DAG path to the shape is read, and the view matrix is the inverse of
// that path's world matrix.
bool findCamera(const std::string& name, Camera& camera, std::string& error) {
    Scene& scene = Scene::get();
    NodePtr node = scene.find(name);
    if (!node) {
        error = "the viewport's camera '" + name + "' does not exist";
        return false;
    }
    Node* shape = node.get();
    if (!shape->hasFn(MFn::kCamera)) {
        shape = nullptr;
        for (Node* child : node->children)
            if (child->hasFn(MFn::kCamera)) {
                shape = child;
                break;
            }
    }
    if (shape == nullptr) {
        error = "'" + name + "' is not a camera";
        return false;
    }
    const auto paths = scene.pathsTo(shape);
    if (paths.empty()) {
        error = "the camera '" + name + "' is not in the scene";
        return false;
    }
    MFnCamera fn(dagPathOf(paths.front()));
    camera.view = scene.worldMatrix(paths.front()).inverse();
    camera.near = fn.nearClippingPlane();
    camera.far = fn.farClippingPlane();
    camera.ortho = fn.isOrtho();
    camera.orthoWidth = fn.orthoWidth();
    const double fov = fn.horizontalFieldOfView();
    camera.tanHalfX = std::tan(fov / 2.0);
    // The comparisons are negated so that NaN values fail too; the field must stay below π because
    // tan(fov / 2) grows without bound as fov approaches π.
    if (!(camera.near > 0.0) || !(camera.far > camera.near) || !(fov > 0.0 && fov < M_PI)) {
        error = "the camera '" + name + "' has unusable clipping planes or field of view";
        return false;
    }
    return true;
}

// Corner arrays of the faces drawn in one piece, fanned into triangles.
struct Corners {
    // Three entries per triangle, each an index into the per-corner arrays below.
    std::vector<unsigned> indices;
    // The mesh vertex of each corner, kept even when it is out of range (its position is then the
    // origin).
    std::vector<int> vertexIds;
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<std::vector<float>> uvs;  // one array per UV set, two floats per corner
    std::vector<int> missingUvs;          // per UV set: corners without a coordinate
};

// Each face corner gets its own entry, so corners are never shared between faces. Face ids outside
// the mesh, faces with fewer than three corners and faces whose corners run past faceVertices are
// skipped. An unknown vertex goes to the origin, and a missing normal becomes (0, 0, 1).
// uvSetCount must not exceed mesh.uvSets.size(), because uvSets[s] is indexed without a check.
Corners gatherCorners(const MeshData& mesh, const std::vector<int>& faces, int uvSetCount) {
    Corners out;
    out.uvs.resize(static_cast<std::size_t>(uvSetCount));
    out.missingUvs.assign(static_cast<std::size_t>(uvSetCount), 0);
    const std::vector<int> offsets = mesh.faceOffsets();
    for (int face : faces) {
        if (face < 0 || face >= mesh.faceCount()) continue;
        const int count = mesh.faceCounts[face];
        const int first = offsets[face];
        if (count < 3 || first + count > static_cast<int>(mesh.faceVertices.size())) continue;
        // The index of this face's first corner in the output arrays, which the fan below starts
        // from.
        const auto base = static_cast<unsigned>(out.vertexIds.size());
        for (int k = 0; k < count; ++k) {
            const int corner = first + k;
            const int vertex = mesh.faceVertices[corner];
            const bool known = vertex >= 0 && vertex < static_cast<int>(mesh.points.size());
            out.vertexIds.push_back(vertex);
            for (int a = 0; a < 3; ++a)
                out.positions.push_back(known ? static_cast<float>(mesh.points[vertex][a]) : 0.0f);
            const int normalId =
                corner < static_cast<int>(mesh.normalIds.size()) ? mesh.normalIds[corner] : -1;
            const bool haveNormal = normalId >= 0 && normalId < static_cast<int>(mesh.normals.size());
            for (int a = 0; a < 3; ++a)
                out.normals.push_back(haveNormal ? mesh.normals[normalId][a] : (a == 2 ? 1.0f : 0.0f));
            for (int s = 0; s < uvSetCount; ++s) {
                const MeshData::UVSet& set = mesh.uvSets[s];
                const int id = corner < static_cast<int>(set.uvIds.size()) ? set.uvIds[corner] : -1;
                const bool have = id >= 0 && id < static_cast<int>(set.u.size()) &&
                                  id < static_cast<int>(set.v.size());
                out.uvs[s].push_back(have ? set.u[id] : 0.0f);
                out.uvs[s].push_back(have ? set.v[id] : 0.0f);
                if (!have) ++out.missingUvs[s];
            }
        }
        // Fan from the first corner. Example: a pentagon whose base is 10 gives (10,11,12),
        // (10,12,13) and (10,13,14), three triangles.
        for (int k = 1; k + 1 < count; ++k) {
            out.indices.push_back(base);
            out.indices.push_back(base + static_cast<unsigned>(k));
            out.indices.push_back(base + static_cast<unsigned>(k + 1));
        }
    }
    return out;
}

// The order is bind, geometry, unbind, and unbind also runs when bind fails. The mesh's per-corner
// arrays are passed for the chosen faces.
void drawWithShader(MPxHwShaderNode& shader, Node* shape, const std::vector<Node*>& path,
                    const std::vector<int>& faces, int width, int height) {
    const MeshData& mesh = *shape->mesh;
    MDrawRequest request(dagPathOf(path));
    M3dView view(width, height);
    if (!shader.bind(request, view)) {
        shader.unbind(request, view);
        return;
    }
    const int asked = shader.texCoordsPerVertex();
    // Clamped to the mesh's sets. Example: the shader asks for 3, the mesh has 2, so 2 arrays are
    // passed and a warning names both counts. A negative request gives 0.
    const int sets = std::clamp(asked, 0, static_cast<int>(mesh.uvSets.size()));
    if (asked > sets) {
        MGlobal::displayWarning(MString("viewport: ") + shape->name.c_str() + ": the shader asks for " +
                                asked + " UV sets, the mesh has " + sets);
    }
    const Corners corners = gatherCorners(mesh, faces, sets);
    for (int s = 0; s < sets; ++s) {
        // A set without any coordinates (an unused default set) is drawn at (0, 0) silently;
        // a set that covers only some corners is broken and is reported.
        const bool partial = corners.missingUvs[s] > 0 && !mesh.uvSets[s].u.empty();
        if (partial) {
            MGlobal::displayWarning(MString("viewport: ") + shape->name.c_str() + ": UV set '" +
                                    mesh.uvSets[s].name.c_str() + "' has no coordinate for " +
                                    corners.missingUvs[s] + " of " +
                                    static_cast<int>(corners.vertexIds.size()) +
                                    " face corners; they are drawn at (0, 0)");
        }
    }
    // These pointers point into corners, which lives until after geometry() returns.
    std::vector<const float*> uvArrays;
    for (const auto& uv : corners.uvs) uvArrays.push_back(uv.data());
    const float* normalArrays[] = {corners.normals.data()};
    // Passes one normal array and sets UV arrays, all indexed per corner through corners.indices;
    // with no UV sets the array list goes as null.
    shader.geometry(request, view, GL_TRIANGLES, 0, static_cast<int>(corners.indices.size()),
                    corners.indices.data(), static_cast<int>(corners.vertexIds.size()),
                    corners.vertexIds.data(), corners.positions.data(), 1, normalArrays, 0, nullptr,
                    sets, uvArrays.empty() ? nullptr : uvArrays.data());
    shader.unbind(request, view);
}

// Colour material makes glColor set the ambient and diffuse, and two-sided lighting lights back
// faces too. GL_NORMALIZE rescales normals that a scaled model-view matrix (for example scale 2)
// would otherwise stretch. Push and pop leave the next draw's state untouched.
void drawInColour(Node* shape, const std::vector<int>& faces, const float colour[3]) {
    const Corners corners = gatherCorners(*shape->mesh, faces, 0);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glEnable(GL_NORMALIZE);
    glColor3f(colour[0], colour[1], colour[2]);
    glBegin(GL_TRIANGLES);
    for (unsigned index : corners.indices) {
        glNormal3fv(&corners.normals[3 * index]);
        glVertex3fv(&corners.positions[3 * index]);
    }
    glEnd();
    glPopAttrib();
}

// Faces in one flat colour, unlit (the mask pass).
void drawFlat(Node* shape, const std::vector<int>& faces, float value) {
    const Corners corners = gatherCorners(*shape->mesh, faces, 0);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor4f(value, value, value, 1.0f);
    glBegin(GL_TRIANGLES);
    for (unsigned index : corners.indices) glVertex3fv(&corners.positions[3 * index]);
    glEnd();
    glPopAttrib();
}

// The node feeding a shading engine's surface shader plug, or null.
Node* surfaceShaderOf(Node* engine) {
    Scene& scene = Scene::get();
    MPlug plug;
    std::string error;
    if (!scene.plugOnNode(scene.shared(engine), "surfaceShader", plug, error)) return nullptr;
    const Connection* connection = scene.incoming(plug);
    return connection ? plugNode(connection->source) : nullptr;
}

// The colour is the default grey when the material is null or has no "color" with at least three
// numbers; values beyond the third are ignored.
void materialColour(Node* material, float colour[3]) {
    colour[0] = colour[1] = colour[2] = kDefaultGrey;
    std::vector<double> values;
    if (material != nullptr && Scene::get().getNumbers(material, "color", values) &&
        values.size() >= 3) {
        for (int c = 0; c < 3; ++c) colour[c] = static_cast<float>(values[c]);
    }
}

// The model-view matrix is world times view, in row-vector order, so points go from object to
// world to eye. Engines are visited in scene.nodes() order, and the first one that lists a face
// claims it. Example: if A lists faces {1,2} and B the whole mesh, A draws 1 and 2, and B draws 0,
// 3, 4 and 5.
void drawMesh(Node* shape, const std::vector<Node*>& path, int instance, const Camera& camera,
              int width, int height, bool mask) {
    Scene& scene = Scene::get();
    glMatrixMode(GL_MODELVIEW);
    loadMatrix(scene.worldMatrix(path) * camera.view);

    const int faceCount = shape->mesh->faceCount();
    std::vector<bool> covered(static_cast<std::size_t>(faceCount), false);
    for (const NodePtr& engine : scene.nodes()) {
        if (!engine->alive || !engine->hasFn(MFn::kShadingEngine)) continue;
        for (const SetMember& member : engine->members) {
            // A member with a negative instance applies to every instance; otherwise only the
            // matching path index does.
            if (member.node != shape || (member.instance >= 0 && member.instance != instance))
                continue;
            std::vector<int> faces;
            for (int f = 0; f < faceCount; ++f) {
                // An empty face list means the whole mesh.
                const bool inMember = member.faces.empty() ||
                                      std::find(member.faces.begin(), member.faces.end(), f) !=
                                          member.faces.end();
                if (inMember && !covered[f]) {
                    faces.push_back(f);
                    covered[f] = true;
                }
            }
            if (faces.empty()) continue;
            Node* material = surfaceShaderOf(engine.get());
            // A hardware shader is used only when the surface shader node has a plug-in object and
            // its type is a hardware shader node.
            auto* hw = material != nullptr && material->user != nullptr &&
                               material->type->pxType == MPxNode::kHwShaderNode
                           ? static_cast<MPxHwShaderNode*>(material->user.get())
                           : nullptr;
            if (mask) {
                // Non-shader faces are drawn black rather than skipped, so they still hide shader
                // faces behind them in depth.
                drawFlat(shape, faces, hw != nullptr ? 1.0f : 0.0f);
            } else if (hw != nullptr) {
                drawWithShader(*hw, shape, path, faces, width, height);
            } else {
                float colour[3];
                materialColour(material, colour);
                drawInColour(shape, faces, colour);
            }
        }
    }
    // Faces that no engine claimed are drawn in the default grey, or in black in the mask pass.
    std::vector<int> rest;
    for (int f = 0; f < faceCount; ++f)
        if (!covered[f]) rest.push_back(f);
    if (!rest.empty() && mask) {
        drawFlat(shape, rest, 0.0f);
    } else if (!rest.empty()) {
        const float grey[3] = {kDefaultGrey, kDefaultGrey, kDefaultGrey};
        drawInColour(shape, rest, grey);
    }
}

}  // namespace

// A function-local static shared by the lookThru command and renderView; it is returned by
// reference so that callers assign the name.
std::string& lookThroughCamera() {
    static std::string name = "persp";
    return name;
}

// The camera is checked before the surface is made current, so a bad camera fails without touching
// OpenGL.
bool renderView(int width, int height, std::vector<std::uint8_t>& rgba, std::string& error,
                const ViewPass& pass) {
    Camera camera;
    if (!findCamera(lookThroughCamera(), camera, error)) return false;
    if (!makeCurrent(width, height, error)) return false;

    // Paired with glPopAttrib below; together they restore the caller's OpenGL state once the
    // scene is drawn.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // Every draw starts from the same state, whatever earlier OpenGL users left behind.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glPixelTransferf(GL_RED_SCALE, pass.scale);
    glPixelTransferf(GL_GREEN_SCALE, pass.scale);
    glPixelTransferf(GL_BLUE_SCALE, pass.scale);
    // In a mask pass the background is black, so only pixels that a hardware shader covers read
    // white.
    const float background = pass.mask ? 0.0f : kBackground;
    glClearColor(background, background, background, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // Equal depths pass, so that a second pass over the same surface (a multiplying survey
    // shader) lands on the first.
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glBindTexture(GL_TEXTURE_2D, 0);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Example: 640 x 480 gives 1.333; with near 0.1 and tanHalfX 0.5 the horizontal half extent is
    // 0.05 and the vertical one 0.0375. The horizontal field is kept, and the vertical follows the
    // size.
    const double aspect = static_cast<double>(width) / height;
    if (camera.ortho) {
        const double halfX = camera.orthoWidth / 2.0;
        glOrtho(-halfX, halfX, -halfX / aspect, halfX / aspect, camera.near, camera.far);
    } else {
        const double halfX = camera.near * camera.tanHalfX;
        glFrustum(-halfX, halfX, -halfX / aspect, halfX / aspect, camera.near, camera.far);
    }
    // The light sits at the camera, shining along the view.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // A w of 0 makes the light directional; it is set under the identity model-view, so it stays
    // in eye coordinates whatever matrix each mesh loads later.
    const float headlight[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, headlight);

    Scene& scene = Scene::get();
    // The scene may change while shader nodes draw (they run MEL); walk a copy.
    const std::vector<NodePtr> nodes = scene.nodes();
    for (const NodePtr& node : nodes) {
        if (!node->alive || node->mesh == nullptr) continue;
        const auto paths = scene.pathsTo(node.get());
        // The path index doubles as the instance number that shading-engine members are matched
        // against.
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (!pathVisible(paths[i])) continue;
            drawMesh(node.get(), paths[i], static_cast<int>(i), camera, width, height, pass.mask);
        }
    }
    glPopAttrib();
    // Waits until drawing is finished before the pixels are read back; the surface is released
    // only after the read.
    glFinish();
    rgba = readPixels();
    release();
    return true;
}

}  // namespace kivhost::viewport
