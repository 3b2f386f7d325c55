// Scene-file import through the scene library into the stand-in's scene.
#include "import/import.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <array>
#include <assimp/Importer.hpp>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "core/interrupt.h"
#include "core/scene.h"
#include "mel/mel.h"

namespace kivhost {

namespace {

// Face-vertices of one imported node; larger meshes are refused rather than risk memory.
constexpr std::size_t kMaxFaceVertices = std::size_t{1} << 26;

using Vec3 = std::array<double, 3>;

// Every character other than a letter, digit or underscore becomes '_'; a result of nothing but
// underscores takes the fallback, and a leading digit gets a '_' in front. "3 box" becomes
// "_3_box", and "!!" becomes the fallback.
std::string cleanName(const std::string& raw, const char* fallback) {
    std::string s;
    for (char c : raw) s += std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? c : '_';
    if (s.empty() || s.find_first_not_of('_') == std::string::npos) s = fallback;
    if (std::isdigit(static_cast<unsigned char>(s[0]))) s = "_" + s;
    return s;
}

// "Lamp" -> "LampShape", "light1" -> "lightShape1", as the host names shapes.
std::string shapeName(const std::string& transform) {
    // Trailing digits are split off and "Shape" goes before them; a name of digits only, such as
    // "12", gives "Shape12".
    std::size_t digits = transform.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(transform[digits - 1]))) --digits;
    return transform.substr(0, digits) + "Shape" + transform.substr(digits);
}

// A length at or below 1e-12, or NaN, which fails the comparison, gives the zero vector that
// callers treat as "no direction".
Vec3 normalized(Vec3 v) {
    double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(len > 1e-12)) return {0, 0, 0};
    return {v[0] / len, v[1] / len, v[2] / len};
}

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Rotation angles (radians, rotate order xyz: x first) of a rotation matrix given for column
// vectors, m[row][col].
Vec3 eulerXyz(const double m[3][3]) {
    // For column vectors with x applied first the matrix is Rz·Ry·Rx, whose bottom-left entry is
    // -sin(y); clamping keeps rounding just past ±1 from making asin return NaN.
    double sy = -m[2][0];
    sy = std::clamp(sy, -1.0, 1.0);
    double y = std::asin(sy);
    double x, z;
    // Away from y = ±90° the other two angles come from entries that each carry the same cos(y)
    // factor, which atan2 cancels.
    if (std::fabs(sy) < 0.9999999) {
        x = std::atan2(m[2][1], m[2][2]);
        z = std::atan2(m[1][0], m[0][0]);
    } else {
        // At y = ±90° only x and z together are fixed; z is set to 0, leaving m[0][1] = sy·sin(x)
        // and m[1][1] = cos(x), so multiplying by sy (±1) recovers x.
        z = 0.0;
        x = std::atan2(m[0][1] * sy, m[1][1]);
    }
    return {x, y, z};
}

Vec3 eulerOf(const aiQuaternion& q) {
    aiMatrix3x3 r = q.GetMatrix();
    // aiMatrix3x3 rows a, b and c become rows 0, 1 and 2, matching eulerXyz's m[row][col].
    const double m[3][3] = {{r.a1, r.a2, r.a3}, {r.b1, r.b2, r.b3}, {r.c1, r.c2, r.c3}};
    return eulerXyz(m);
}

// Rotation that turns the host's default aim (down -Z, up +Y) toward direction, keeping up
// as close to the given up vector as possible.
Vec3 aimRotation(const Vec3& direction, Vec3 up) {
    // The new Z axis points away from the aim because the default aim is -Z; X is up × Z and Y is
    // Z × X, an orthonormal frame. Aiming along (0,0,-1) with up (0,1,0) gives X (1,0,0), Y
    // (0,1,0) and angles of zero.
    Vec3 z = normalized({-direction[0], -direction[1], -direction[2]});
    // A zero or non-finite direction leaves the rotation at zero.
    if (z == Vec3{0, 0, 0}) return {0, 0, 0};
    Vec3 x = normalized(cross(up, z));
    // When up is parallel to the aim the cross product vanishes, so world X, or world Z when the
    // aim lies near X, serves as the helper axis.
    if (x == Vec3{0, 0, 0}) x = normalized(cross(std::fabs(z[0]) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 0, 1}, z));
    Vec3 y = cross(z, x);
    // The frame's axes become the matrix columns.
    const double m[3][3] = {{x[0], y[0], z[0]}, {x[1], y[1], z[1]}, {x[2], y[2], z[2]}};
    return eulerXyz(m);
}

// Componentwise comparison with an absolute tolerance of 1e-6.
bool nearly(const Vec3& a, const Vec3& b) {
    for (int k = 0; k < 3; ++k)
        if (std::fabs(a[k] - b[k]) > 1e-6) return false;
    return true;
}

// One Importer turns one library scene into host nodes: run fills the light and camera tables,
// walks the node tree making a transform per node with its mesh, light or camera, creates
// materials as meshes ask for them, then keys animation onto transforms found by name. The scene
// must outlive the Importer, which holds only a reference.
class Importer {
  public:
    Importer(const aiScene& scene, const std::filesystem::path& file, std::ostream& warnings)
        : in_(scene), dir_(file.parent_path()), warn_(warnings), out_(Scene::get()) {
        // Lowercased so ".GLB" also selects the glTF camera handling.
        std::string ext = file.extension().string();
        for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        gltf_ = ext == ".gltf" || ext == ".glb";
        standInMeshes_ = (scene.mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0;
    }

    // Counts of what was made and of every skip, copied out by importSceneFile on success.
    ImportSummary summary;

    void run() {
        // Lights and cameras are found by the name they share with the node that places them; with
        // two of the same name, the later one wins.
        for (unsigned k = 0; k < in_.mNumLights; ++k) lights_[in_.mLights[k]->mName.C_Str()] = in_.mLights[k];
        for (unsigned k = 0; k < in_.mNumCameras; ++k)
            cameras_[in_.mCameras[k]->mName.C_Str()] = in_.mCameras[k];
        const aiNode* root = in_.mRootNode;
        if (root) {
            // A root that carries nothing of its own (no meshes or only generated ones, an
            // identity matrix, no light or camera of its name) becomes no transform: its children
            // become top-level nodes, still at depth 1.
            bool plainRoot = (root->mNumMeshes == 0 || standInMeshes_) && root->mTransformation.IsIdentity() &&
                             !lights_.count(root->mName.C_Str()) &&
                             !cameras_.count(root->mName.C_Str());
            if (plainRoot) {
                for (unsigned k = 0; k < root->mNumChildren; ++k) node(*root->mChildren[k], nullptr, 1);
            } else {
                node(*root, nullptr, 1);
            }
        }
        // Lights that no node named are reported rather than created at the origin.
        for (const auto& [name, light] : lights_)
            if (!usedLights_.count(name)) skip("light \"" + name + "\" is not placed in the scene");
        // Animation comes after the node walk because it finds its targets through byName_.
        animation();
        if (in_.mNumTextures > 0)
            skip(std::to_string(in_.mNumTextures) + " embedded texture(s) (textures must be files)");
    }

  private:
    const aiScene& in_;
    // Base for relative texture paths.
    std::filesystem::path dir_;
    bool gltf_ = false;
    // A file without geometry (only lights, cameras or nodes) comes back marked incomplete,
    // with a mesh the library made up to show the node hierarchy: that mesh is not imported.
    bool standInMeshes_ = false;
    std::ostream& warn_;
    Scene& out_;
    std::map<std::string, const aiLight*> lights_;
    std::map<std::string, const aiCamera*> cameras_;
    // Raw names of lights handed to makeLight, including ones refused there, so run does not
    // report them again as unplaced.
    std::set<std::string> usedLights_;
    // Material index to its shading engine; null stays cached for a material that could not be
    // made.
    std::map<unsigned, Node*> engines_;
    std::map<const aiNode*, Node*> transforms_;
    // Raw node name to the first transform made under it; emplace keeps that first one when names
    // repeat.
    std::map<std::string, Node*> byName_;

    // Every skip prints one warning line and counts once in summary.
    void skip(const std::string& what) {
        warn_ << "// Warning: import: " << what << "; skipped\n";
        ++summary.skipped;
    }

    void applyTransform(Node* transform, const aiMatrix4x4& m) {
        aiVector3D scaling, position;
        aiQuaternion rotation;
        // The matrix splits into scale, a rotation quaternion and translation; the quaternion
        // becomes xyz Euler angles in radians.
        m.Decompose(scaling, rotation, position);
        out_.setTransform(transform, {position.x, position.y, position.z}, eulerOf(rotation),
                          {scaling.x, scaling.y, scaling.z});
    }

    // Every transform made for a node is recorded by node and by raw name and counted.
    void remember(const aiNode& n, Node* transform) {
        transforms_[&n] = transform;
        byName_.emplace(n.mName.C_Str(), transform);
        ++summary.transforms;
    }

    void node(const aiNode& n, Node* parent, int depth) {
        // The depth cap keeps a deep hierarchy from exhausting the call stack; the subtree below
        // is dropped with one warning.
        if (depth > 256) {
            skip("node hierarchy deeper than 256 levels below \"" + std::string(n.mName.C_Str()) + "\"");
            return;
        }
        const std::string rawName = n.mName.C_Str();
        const std::string name = cleanName(rawName, "node");
        // Lookups use the raw name, since lights and cameras are keyed by it; the cleaned name
        // only names new nodes.
        const aiLight* light = lights_.count(rawName) ? lights_[rawName] : nullptr;
        const aiCamera* camera = cameras_.count(rawName) ? cameras_[rawName] : nullptr;
        Node* transform = nullptr;

        // A node with meshes uses the transform createMesh made above its shape; if the mesh comes
        // to nothing, a plain transform is made below.
        if (n.mNumMeshes > 0 && !standInMeshes_) {
            NodePtr shape = mesh(n, name, parent);
            if (shape && !shape->parents.empty()) transform = shape->parents[0];
        } else if (light && !camera && lightAtOrigin(*light)) {
            // A node that only carries a light becomes the light's own transform.
            transform = makeLight(*light, name, parent);
            light = nullptr;
        } else if (camera && !light && cameraAtOrigin(*camera)) {
            transform = makeCamera(*camera, name, parent);
            camera = nullptr;
        }
        // A failed transform drops the node and its whole subtree.
        if (!transform) transform = out_.createTransform(name, parent).get();
        if (!transform) return;
        // The node's local matrix goes on whichever transform was made, so a light or camera that
        // became the node's transform takes its placement from it.
        applyTransform(transform, n.mTransformation);
        remember(n, transform);
        // A light or camera placed away from its node's origin gets a transform of its own.
        if (light) {
            // The light's own offset and aim sit on a child transform; a point light has no
            // direction, so it only moves.
            if (Node* t = makeLight(*light, name + "_light", transform)) {
                Vec3 d{light->mDirection.x, light->mDirection.y, light->mDirection.z};
                out_.setTransform(t, {light->mPosition.x, light->mPosition.y, light->mPosition.z},
                                  light->mType == aiLightSource_POINT ? Vec3{0, 0, 0}
                                                                      : aimRotation(d, {0, 1, 0}));
            }
        }
        if (camera) {
            if (Node* t = makeCamera(*camera, name + "_camera", transform)) {
                Vec3 d{camera->mLookAt.x, camera->mLookAt.y, camera->mLookAt.z};
                Vec3 up{camera->mUp.x, camera->mUp.y, camera->mUp.z};
                // A camera has an up vector, so its aim keeps the file's up rather than +Y.
                out_.setTransform(t, cameraPosition(*camera), aimRotation(d, up));
            }
        }
        // Children are parented under this node's transform, one level deeper; null child pointers
        // are passed over.
        for (unsigned k = 0; k < n.mNumChildren; ++k)
            if (n.mChildren[k]) node(*n.mChildren[k], transform, depth + 1);
    }

    // The position must be within 1e-6 of zero, and a light with a direction must point down -Z;
    // the direction is normalized first so its length does not matter, and a zero direction never
    // matches.
    static bool lightAtOrigin(const aiLight& l) {
        Vec3 p{l.mPosition.x, l.mPosition.y, l.mPosition.z};
        if (!nearly(p, {0, 0, 0})) return false;
        if (l.mType == aiLightSource_POINT) return true;
        return nearly(normalized({l.mDirection.x, l.mDirection.y, l.mDirection.z}), {0, 0, -1});
    }

    // The glTF reader also copies the camera node's translation into the camera's position,
    // where the other readers give the position relative to the node.
    Vec3 cameraPosition(const aiCamera& c) const {
        return gltf_ ? Vec3{0, 0, 0} : Vec3{c.mPosition.x, c.mPosition.y, c.mPosition.z};
    }

    // A camera at its node's origin looking down -Z with +Y up needs no transform of its own.
    bool cameraAtOrigin(const aiCamera& c) const {
        return nearly(cameraPosition(c), {0, 0, 0}) &&
               nearly(normalized({c.mLookAt.x, c.mLookAt.y, c.mLookAt.z}), {0, 0, -1}) &&
               nearly(normalized({c.mUp.x, c.mUp.y, c.mUp.z}), {0, 1, 0});
    }

    // Returns the light's transform, or null when the light is not one the host has.
    Node* makeLight(const aiLight& l, const std::string& name, Node* parent) {
        // Recorded before the type check, so an unsupported light is reported here once and not
        // again as unplaced.
        usedLights_.insert(l.mName.C_Str());
        const char* type = nullptr;
        switch (l.mType) {
        case aiLightSource_POINT: type = "pointLight"; break;
        case aiLightSource_DIRECTIONAL: type = "directionalLight"; break;
        case aiLightSource_SPOT: type = "spotLight"; break;
        default: break;
        }
        // Ambient, area and any other kinds have no host light.
        if (!type) {
            skip("light \"" + std::string(l.mName.C_Str()) + "\" of a kind the host has no light for");
            return nullptr;
        }
        NodePtr transform = out_.createTransform(name, parent);
        // The shape name comes from the transform's name as created, so "Lamp" gives "LampShape".
        NodePtr shape = transform ? out_.createLight(type, shapeName(transform->name), transform.get()) : nullptr;
        if (!shape || shape->parents.empty()) {
            // The new transform is deleted so a failed light leaves no empty transform behind.
            if (transform) out_.deleteNode(transform.get());
            skip("light \"" + std::string(l.mName.C_Str()) + "\" could not be created");
            return nullptr;
        }
        // The file's colour carries the intensity; the host keeps a colour and an intensity.
        double r = l.mColorDiffuse.r, g = l.mColorDiffuse.g, b = l.mColorDiffuse.b;
        // The brightest component becomes the intensity and the colour is divided by it: (2, 1,
        // 0.5) gives intensity 2 and colour (1, 0.5, 0.25). A zero, negative or non-finite maximum
        // gives white at intensity 1.
        double intensity = std::max({r, g, b});
        if (!(intensity > 0) || !std::isfinite(intensity)) intensity = 1.0, r = g = b = 1.0;
        out_.setNumbers(shape.get(), "color", {r / intensity, g / intensity, b / intensity});
        out_.setNumbers(shape.get(), "intensity", {intensity});
        if (l.mType == aiLightSource_SPOT) {
            // A non-finite inner angle becomes 0 and a non-finite outer one takes the inner; both
            // are clamped to [0, π] with outer at least inner. The cone is the inner angle and the
            // penumbra half the gap: inner 0.5 and outer 0.7 give 0.1.
            double inner = std::isfinite(l.mAngleInnerCone) ? l.mAngleInnerCone : 0.0;
            double outer = std::isfinite(l.mAngleOuterCone) ? l.mAngleOuterCone : inner;
            inner = std::clamp(inner, 0.0, M_PI);
            outer = std::clamp(std::max(outer, inner), 0.0, M_PI);
            out_.setNumbers(shape.get(), "coneAngle", {inner});
            out_.setNumbers(shape.get(), "penumbraAngle", {(outer - inner) / 2});
        }
        ++summary.lights;
        // The returned node is the transform, the light shape's first parent.
        return shape->parents[0];
    }

    Node* makeCamera(const aiCamera& c, const std::string& name, Node* parent) {
        // A positive orthographic width marks an orthographic camera, which is not imported.
        if (c.mOrthographicWidth > 0.0f) {
            skip("orthographic camera \"" + std::string(c.mName.C_Str()) + "\"");
            return nullptr;
        }
        NodePtr shape = out_.createCamera(name, parent);
        if (!shape || shape->parents.empty()) {
            skip("camera \"" + std::string(c.mName.C_Str()) + "\" could not be created");
            return nullptr;
        }
        // Keep the host's film back and set the focal length that gives the file's field
        // of view. The glTF, Collada and FBX readers all store the whole horizontal angle.
        const double aperture = 1.41732;
        // focal = 1.41732 · 25.4 / 2 / tan(fov / 2), so a 90° horizontal field of view gives
        // tan(π/4) = 1 and a focal length of about 18.0. Half-angles near 0 or 90° are left alone
        // so the tangent stays finite and positive.
        double half = c.mHorizontalFOV / 2;
        if (half > 1e-4 && half < M_PI / 2 - 1e-4)
            out_.setNumbers(shape.get(), "focalLength", {aperture * 25.4 / 2.0 / std::tan(half)});
        // The vertical aperture follows the aspect: with aspect 1.5 it is 1.41732 / 1.5 = 0.94488.
        if (c.mAspect > 0.0f && std::isfinite(c.mAspect))
            out_.setNumbers(shape.get(), "verticalFilmAperture", {aperture / c.mAspect});
        // Clip planes are taken only as a pair with 0 < near < far; otherwise the host's values
        // stay.
        if (c.mClipPlaneNear > 0.0f && c.mClipPlaneFar > c.mClipPlaneNear) {
            out_.setNumbers(shape.get(), "nearClipPlane", {c.mClipPlaneNear});
            out_.setNumbers(shape.get(), "farClipPlane", {c.mClipPlaneFar});
        }
        ++summary.cameras;
        return shape->parents[0];
    }

    // The meshes of a node as one mesh shape; faces keep their materials.
    NodePtr mesh(const aiNode& n, const std::string& name, Node* parent) {
        // All meshes of the node merge into one MeshData. Points are shared by exact position, so
        // a corner repeated in two meshes becomes one point, while normals and UVs stay per vertex
        // of each source mesh, indexed per face-vertex. Past kMaxFaceVertices face-vertices it
        // throws length_error.
        MeshData data;
        std::map<Vec3, int> pointIds;
        std::vector<unsigned> faceMaterials;
        int lostFaces = 0;
        for (unsigned k = 0; k < n.mNumMeshes; ++k) {
            // A mesh index outside the scene's meshes is passed over without a warning.
            if (n.mMeshes[k] >= in_.mNumMeshes) continue;
            const aiMesh& m = *in_.mMeshes[n.mMeshes[k]];
            // With SortByPType each mesh holds one kind of primitive, so a mesh without triangles
            // or polygons holds only points or lines.
            if (!(m.mPrimitiveTypes & (aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON))) {
                skip("points or lines of \"" + std::string(m.mName.C_Str()) + "\"");
                continue;
            }
            // Skins and morph targets are reported, but the mesh itself is still imported.
            if (m.mNumBones > 0) skip("skin of \"" + std::string(m.mName.C_Str()) + "\" (mesh kept in its bind pose)");
            if (m.mNumAnimMeshes > 0) skip("morph targets of \"" + std::string(m.mName.C_Str()) + "\"");
            if (!m.mVertices) continue;
            std::vector<int> point(m.mNumVertices);
            for (unsigned v = 0; v < m.mNumVertices; ++v) {
                Vec3 p{m.mVertices[v].x, m.mVertices[v].y, m.mVertices[v].z};
                // emplace returns the existing id for a position already seen; point maps this
                // mesh's vertex indices to the shared point ids.
                auto [it, added] = pointIds.emplace(p, static_cast<int>(data.points.size()));
                if (added) data.points.push_back(p);
                point[v] = it->second;
            }
            // Normals are appended per vertex of this mesh; normalBase shifts its indices past
            // those of earlier meshes.
            int normalBase = static_cast<int>(data.normals.size());
            if (m.mNormals)
                for (unsigned v = 0; v < m.mNumVertices; ++v)
                    data.normals.push_back({m.mNormals[v].x, m.mNormals[v].y, m.mNormals[v].z});
            // UV channel c is the set "map<c+1>": (index of the set, its first new UV).
            std::vector<std::pair<std::size_t, int>> channels;
            // Channel c of every mesh goes to the same set "map<c+1>". A set first met in a later
            // mesh is padded with -1 for the face-vertices already emitted, so every set's uvIds
            // stays as long as faceVertices.
            for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++c) {
                if (!m.mTextureCoords[c]) continue;
                std::string setName = "map" + std::to_string(c + 1);
                std::size_t idx = 0;
                while (idx < data.uvSets.size() && data.uvSets[idx].name != setName) ++idx;
                if (idx == data.uvSets.size())
                    data.uvSets.push_back({setName, {}, {}, std::vector<int>(data.faceVertices.size(), -1)});
                MeshData::UVSet& set = data.uvSets[idx];
                // The pair records the set and where this mesh's UVs start in it, so vertex v's UV
                // id is base + v.
                channels.push_back({idx, static_cast<int>(set.u.size())});
                for (unsigned v = 0; v < m.mNumVertices; ++v) {
                    set.u.push_back(m.mTextureCoords[c][v].x);
                    set.v.push_back(m.mTextureCoords[c][v].y);
                }
            }
            for (unsigned f = 0; f < m.mNumFaces; ++f) {
                const aiFace& face = m.mFaces[f];
                // A face needs at least three corners, all of them indices of this mesh's
                // vertices; any other face is counted and dropped.
                bool valid = face.mNumIndices >= 3 && face.mIndices;
                for (unsigned i = 0; valid && i < face.mNumIndices; ++i)
                    valid = face.mIndices[i] < m.mNumVertices;
                if (!valid) {
                    ++lostFaces;
                    continue;
                }
                // The limit is per node; the exception leaves run and importSceneFile reports it
                // as the error of the whole import.
                if (data.faceVertices.size() + face.mNumIndices > kMaxFaceVertices)
                    throw std::length_error("mesh \"" + name + "\" is too large");
                data.faceCounts.push_back(static_cast<int>(face.mNumIndices));
                for (unsigned i = 0; i < face.mNumIndices; ++i) {
                    unsigned v = face.mIndices[i];
                    data.faceVertices.push_back(point[v]);
                    // -1 marks a face-vertex whose mesh has no normals.
                    data.normalIds.push_back(m.mNormals ? normalBase + static_cast<int>(v) : -1);
                    // Each set gets one id per face-vertex: this mesh's UV when it has that
                    // channel, else -1.
                    for (std::size_t s = 0; s < data.uvSets.size(); ++s) {
                        int id = -1;
                        for (const auto& [idx, base] : channels)
                            if (idx == s) id = base + static_cast<int>(v);
                        data.uvSets[s].uvIds.push_back(id);
                    }
                }
                // One material index per kept face, in the order faces go into faceCounts.
                faceMaterials.push_back(m.mMaterialIndex);
            }
        }
        if (lostFaces > 0) skip(std::to_string(lostFaces) + " face(s) of \"" + name + "\" with fewer than 3 corners");
        // With no faces left no shape is made, and node falls back to a plain transform.
        if (data.faceCounts.empty()) return nullptr;
        // Normals are passed on only when every face-vertex has one; a mix drops them all.
        if (std::find(data.normalIds.begin(), data.normalIds.end(), -1) != data.normalIds.end()) {
            data.normals.clear();
            data.normalIds.clear();
        }
        if (!data.uvSets.empty()) data.currentUVSet = data.uvSets.front().name;
        NodePtr shape = out_.createMesh(name, std::move(data), parent);
        if (!shape) {
            skip("mesh \"" + name + "\" could not be created");
            return nullptr;
        }
        ++summary.meshes;
        // Faces are grouped by material, a face's id being its position in the merged mesh; with a
        // single material the empty face list assigns the whole object.
        std::map<unsigned, std::vector<int>> facesByMaterial;
        for (std::size_t f = 0; f < faceMaterials.size(); ++f)
            facesByMaterial[faceMaterials[f]].push_back(static_cast<int>(f));
        for (auto& [material, faces] : facesByMaterial) {
            Node* engine = shadingEngine(material);
            if (!engine) continue;
            if (facesByMaterial.size() == 1) faces.clear();  // the whole object
            out_.assign(engine, shape.get(), faces);
        }
        return shape;
    }

    // A colour counts only when the material has it and all three components are finite.
    static bool color(const aiMaterial& m, const char* key, unsigned type, unsigned index, aiColor3D& out) {
        return m.Get(key, type, index, out) == AI_SUCCESS && std::isfinite(out.r) &&
               std::isfinite(out.g) && std::isfinite(out.b);
    }

    // The shading engine of a material, made on first use.
    Node* shadingEngine(unsigned index) {
        auto found = engines_.find(index);
        if (found != engines_.end()) return found->second;
        // The null entry goes in before any check, so a material that fails stays null and is
        // tried and reported only once.
        engines_[index] = nullptr;
        if (index >= in_.mNumMaterials || !in_.mMaterials[index]) return nullptr;
        const aiMaterial& m = *in_.mMaterials[index];
        aiString rawName;
        m.Get(AI_MATKEY_NAME, rawName);
        std::string name = cleanName(rawName.C_Str(), "material");

        aiColor3D diffuse(0.5f, 0.5f, 0.5f), specular(0, 0, 0);
        // The diffuse colour falls back to the base colour key, then to mid grey.
        if (!color(m, AI_MATKEY_COLOR_DIFFUSE, diffuse)) color(m, AI_MATKEY_BASE_COLOR, diffuse);
        color(m, AI_MATKEY_COLOR_SPECULAR, specular);
        float shininess = 0.0f, opacity = 1.0f;
        m.Get(AI_MATKEY_SHININESS, shininess);
        m.Get(AI_MATKEY_OPACITY, opacity);
        if (!std::isfinite(shininess)) shininess = 0.0f;
        if (!std::isfinite(opacity)) opacity = 1.0f;
        // Phong is chosen only with a positive shininess and some specular colour; otherwise the
        // shader is lambert.
        bool phong = shininess > 0.0f && std::max({specular.r, specular.g, specular.b}) > 0.0f;

        // The engine is named after the material with "SG" added.
        NodePtr shader = out_.createShader(phong ? "phong" : "lambert", name, name + "SG");
        if (!shader) {
            skip("material \"" + name + "\" could not be created");
            return nullptr;
        }
        // The shader's connection to its engine was just made: look from the end.
        NodePtr engine;
        const std::vector<Connection>& connections = out_.connections();
        // The shader's engine is the destination of the newest connection from the shader whose
        // node has the shading-engine function set.
        for (auto c = connections.rbegin(); c != connections.rend() && !engine; ++c)
            if (plugNode(c->source) == shader.get() && plugNode(c->destination) &&
                plugNode(c->destination)->hasFn(MFn::kShadingEngine))
                engine = out_.shared(plugNode(c->destination));
        if (!engine) {
            skip("shading engine of \"" + name + "\" could not be created");
            return nullptr;
        }
        out_.setNumbers(shader.get(), "color", {diffuse.r, diffuse.g, diffuse.b});
        // Opacity 0.25 gives transparency 0.75 on all three channels; the result is clamped to [0,
        // 1].
        double t = std::clamp(1.0 - static_cast<double>(opacity), 0.0, 1.0);
        out_.setNumbers(shader.get(), "transparency", {t, t, t});
        if (phong) {
            out_.setNumbers(shader.get(), "specularColor", {specular.r, specular.g, specular.b});
            // The cosine power is the shininess clamped to 2..100.
            out_.setNumbers(shader.get(), "cosinePower", {std::clamp(static_cast<double>(shininess), 2.0, 100.0)});
        }
        texture(m, *shader);
        ++summary.materials;
        // Only a finished engine replaces the cached null.
        engines_[index] = engine.get();
        return engine.get();
    }

    void texture(const aiMaterial& m, Node& shader) {
        aiString path;
        // Slot 0 of the diffuse textures is used, else slot 0 of the base-colour textures.
        if (m.GetTexture(aiTextureType_DIFFUSE, 0, &path) != AI_SUCCESS &&
            m.GetTexture(aiTextureType_BASE_COLOR, 0, &path) != AI_SUCCESS)
            return;
        std::string file = path.C_Str();
        if (file.empty()) return;
        // A path starting with '*' names a texture embedded in the file, which is not imported.
        if (file[0] == '*') {
            skip("embedded texture of \"" + shader.name + "\"");
            return;
        }
        // Backslashes become slashes and a relative path is taken from the scene file's folder.
        std::replace(file.begin(), file.end(), '\\', '/');
        std::filesystem::path p(file);
        if (p.is_relative()) p = dir_ / p;
        std::error_code ec;
        // A missing file is only warned about: the file node is still made and connected, and it
        // does not count as a skip.
        if (!std::filesystem::exists(p, ec))
            warn_ << "// Warning: import: texture file " << p.string() << " of \"" << shader.name
                  << "\" does not exist\n";
        NodePtr fileNode = out_.createShader("file", shader.name + "_file");
        if (!fileNode) {
            skip("texture of \"" + shader.name + "\"");
            return;
        }
        out_.setString(fileNode.get(), "fileTextureName", p.lexically_normal().string());
        MPlug src, dst;
        std::string error;
        // The three steps run in order and stop at the first failure, whose message is then in
        // error.
        if (!out_.plugOnNode(fileNode, "outColor", src, error) ||
            !out_.plugOnNode(out_.shared(&shader), "color", dst, error) ||
            !out_.connect(src, dst, true, error))
            skip("texture connection of \"" + shader.name + "\": " + error);
    }

    // Only the first animation is keyed: translate, rotate and scale keys go onto transforms found
    // by raw node name, and the scene range is set to span every key.
    void animation() {
        if (in_.mNumAnimations == 0) return;
        if (in_.mNumAnimations > 1)
            skip(std::to_string(in_.mNumAnimations - 1) + " animation(s) after the first");
        const aiAnimation* a = in_.mAnimations[0];
        if (!a) return;
        if (a->mNumMeshChannels > 0 || a->mNumMorphMeshChannels > 0) skip("mesh and morph animation");
        // With no ticks per second in the file, times are taken as frames, since time / kFilmFps ·
        // kFilmFps gives the time back.
        double ticks = a->mTicksPerSecond > 0 ? a->mTicksPerSecond : kFilmFps;
        double first = 1e300, last = -1e300;
        // A key time becomes seconds (time / ticks) times kFilmFps frames; each call also widens
        // first and last.
        auto frameOf = [&](double time) {
            double f = time / ticks * kFilmFps;
            first = std::min(first, f);
            last = std::max(last, f);
            return f;
        };
        for (unsigned c = 0; c < a->mNumChannels; ++c) {
            const aiNodeAnim* ch = a->mChannels[c];
            if (!ch) continue;
            // A name shared by several nodes keys only the first transform made for it.
            auto it = byName_.find(ch->mNodeName.C_Str());
            if (it == byName_.end()) {
                skip("animation of the unknown node \"" + std::string(ch->mNodeName.C_Str()) + "\"");
                continue;
            }
            Node* t = it->second;
            static const char* const tr[] = {"translateX", "translateY", "translateZ"};
            static const char* const ro[] = {"rotateX", "rotateY", "rotateZ"};
            static const char* const sc[] = {"scaleX", "scaleY", "scaleZ"};
            for (unsigned k = 0; k < ch->mNumPositionKeys; ++k) {
                const aiVectorKey& key = ch->mPositionKeys[k];
                double f = frameOf(key.mTime);
                const double v[3] = {key.mValue.x, key.mValue.y, key.mValue.z};
                // Each key sets three separate attribute keys at the same frame.
                for (int i = 0; i < 3; ++i) out_.setKey(t, tr[i], f, v[i]);
            }
            for (unsigned k = 0; k < ch->mNumRotationKeys; ++k) {
                const aiQuatKey& key = ch->mRotationKeys[k];
                double f = frameOf(key.mTime);
                // Each rotation key is converted to xyz Euler radians on its own.
                Vec3 e = eulerOf(key.mValue);
                for (int i = 0; i < 3; ++i) out_.setKey(t, ro[i], f, e[i]);
            }
            for (unsigned k = 0; k < ch->mNumScalingKeys; ++k) {
                const aiVectorKey& key = ch->mScalingKeys[k];
                double f = frameOf(key.mTime);
                const double v[3] = {key.mValue.x, key.mValue.y, key.mValue.z};
                for (int i = 0; i < 3; ++i) out_.setKey(t, sc[i], f, v[i]);
            }
            ++summary.animatedNodes;
        }
        // The range is set only when some key was seen and both ends are finite, widened to whole
        // frames: keys at 0.5 and 10.2 give 0 to 11.
        if (first <= last && std::isfinite(first) && std::isfinite(last))
            out_.setRange(std::floor(first), std::ceil(last));
    }
};

// ---------------------------------------------------------------------------------------
// Reading a file that may be hostile
//
// The scene library expands what a file describes (instances of instances, node hierarchies,
// accessors) before our own limits apply, and a small hostile file can make it run for ever,
// take all memory or overflow its stack. So it first reads the file in a child process with
// limits on CPU time and memory; only a file it reads there within them is read here.

constexpr unsigned kReadFlags = aiProcess_ValidateDataStructure | aiProcess_GenNormals |
                                aiProcess_SortByPType | aiProcess_FindInvalidData;
// The soft CPU limit; the child's hard limit is one second more.
constexpr int kChildCpuSeconds = 30;
// 2 << 30 bytes, reported as 2048 MB (>> 20), allowed on top of what the process already had.
constexpr std::size_t kChildMemoryBytes = std::size_t{2} << 30;
constexpr int kChildWallSeconds = 60;  // a child that sleeps rather than computes
// The expanded scene: nodes visited within the importer's depth and the face-vertices of
// their meshes, instances counted each time.
constexpr std::size_t kMaxSceneNodes = std::size_t{1} << 20;
// Twice the per-node face-vertex limit, counted over the whole expanded scene.
constexpr std::size_t kMaxSceneFaceVertices = std::size_t{1} << 27;

#if defined(__SANITIZE_ADDRESS__)
// An address-sanitized build maps a large shadow region up front, so the child's address-space
// limit is left off there.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Whether the library's reading is a scene to import. A file without geometry is marked
// incomplete; it is still one when it places lights or cameras or holds nodes or animation.
bool readable(const aiScene* scene) {
    // A scene without a root node is never readable; one not marked incomplete always is.
    if (!scene || !scene->mRootNode) return false;
    if (!(scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) return true;
    return scene->mNumLights > 0 || scene->mNumCameras > 0 || scene->mNumAnimations > 0 ||
           scene->mRootNode->mNumChildren > 0;
}

// The size of the scene the importer would build: "" when within the limits, else why not.
std::string checkScene(const aiScene& scene) {
    // An explicit stack keeps a deep hierarchy from overflowing the call stack; a node reached
    // through several parents counts each time it is reached.
    std::size_t nodes = 0, faceVertices = 0;
    std::vector<std::pair<const aiNode*, int>> stack{{scene.mRootNode, 1}};
    while (!stack.empty()) {
        auto [n, depth] = stack.back();
        stack.pop_back();
        if (!n || depth > 257) continue;  // the importer skips what is deeper
        if (++nodes > kMaxSceneNodes)
            return "the scene expands to more than " + std::to_string(kMaxSceneNodes) + " nodes";
        for (unsigned k = 0; k < n->mNumMeshes; ++k) {
            // Invalid mesh indices and null meshes are passed over.
            if (n->mMeshes[k] >= scene.mNumMeshes || !scene.mMeshes[n->mMeshes[k]]) continue;
            const aiMesh& m = *scene.mMeshes[n->mMeshes[k]];
            for (unsigned f = 0; f < m.mNumFaces; ++f) faceVertices += m.mFaces[f].mNumIndices;
            // Checked after each mesh, so the count stops at the first mesh that goes past the
            // limit.
            if (faceVertices > kMaxSceneFaceVertices)
                return "the scene expands to more than " + std::to_string(kMaxSceneFaceVertices) +
                       " face-vertices";
        }
        for (unsigned k = 0; k < n->mNumChildren; ++k) stack.push_back({n->mChildren[k], depth + 1});
    }
    return {};
}

// A binary glTF's header and first chunk against the file's size: "" when they agree.
std::string checkGlb(const std::string& path) {
    // A file that is shorter than 20 bytes or does not start with the glTF magic gets no verdict
    // here.
    std::ifstream in(path, std::ios::binary);
    unsigned char head[20] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, "glTF", 4) != 0) return {};
    // Little-endian 32-bit word at byte at.
    auto u32 = [&](int at) {
        return std::uint32_t{head[at]} | std::uint32_t{head[at + 1]} << 8 | std::uint32_t{head[at + 2]} << 16 |
               std::uint32_t{head[at + 3]} << 24;
    };
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // Without a file size there is nothing to compare, so no verdict.
    if (ec) return {};
    // Byte 8 holds the total length and byte 12 the first chunk's length, which with the 12-byte
    // header and 8-byte chunk header must fit in the file; widening before adding 20 keeps a
    // length near 2^32 from wrapping. A 1000-byte file claiming a 2000-byte chunk is refused.
    if (u32(8) > size || std::uintmax_t{u32(12)} + 20 > size)
        return "the binary glTF's header promises more data than the file holds";
    return {};
}

// A Collada file's node graph before the library expands it: nodes nest and instance other
// nodes by "#id"; a node that reaches itself, or a graph that expands to more nodes than the
// importer takes, is refused. "" when the graph is fine (or the file is not Collada).
std::string checkColladaInstances(const std::string& path) {
    // Only ".dae", in any case, is checked.
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".dae") return {};
    std::ifstream in(path, std::ios::binary);
    // The whole file is scanned as text: tags are found by '<' and '>', not parsed as XML.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Finds ' name="' after the tag's start and returns the quoted value only when it and its
    // closing quote lie inside the tag; otherwise "".
    auto attribute = [&](std::size_t tagStart, std::size_t tagEnd, const char* name) -> std::string {
        const std::string key = std::string(" ") + name + "=\"";
        const std::size_t at = text.find(key, tagStart);
        if (at == std::string::npos || at > tagEnd) return {};
        const std::size_t from = at + key.size(), to = text.find('"', from);
        return to == std::string::npos || to > tagEnd ? std::string() : text.substr(from, to - from);
    };
    // Nodes by index; edges to nested nodes and to instanced ids.
    std::vector<std::vector<std::size_t>> children;
    // Each <node> gets an index in document order; children holds its nested nodes and instanced
    // the ids its <instance_node> elements name.
    std::vector<std::vector<std::string>> instanced;
    std::map<std::string, std::size_t> byId;
    std::vector<std::size_t> open;
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        const std::size_t end = text.find('>', at);
        if (end == std::string::npos) break;
        // A tag ending in "/>" opens no scope.
        const bool selfClosing = text[end - 1] == '/';
        // The two spellings match "<node" followed by attributes or by ">", and not longer tags
        // such as "<nodes".
        if (text.compare(at, 6, "<node ") == 0 || text.compare(at, 6, "<node>") == 0) {
            const std::size_t index = children.size();
            children.emplace_back();
            instanced.emplace_back();
            if (!open.empty()) children[open.back()].push_back(index);
            const std::string id = attribute(at, end, "id");
            // The first node with an id keeps it.
            if (!id.empty()) byId.emplace(id, index);
            if (!selfClosing) open.push_back(index);
        } else if (text.compare(at, 7, "</node>") == 0) {
            if (!open.empty()) open.pop_back();
        } else if (text.compare(at, 15, "<instance_node ") == 0 && !open.empty()) {
            // Only instances inside a node with a local "#id" URL count; the '#' is dropped.
            const std::string url = attribute(at, end, "url");
            if (url.size() > 1 && url[0] == '#') instanced[open.back()].push_back(url.substr(1));
        }
    }
    // Expanded size of each node, depth first without recursion; a node met again while it is
    // being expanded is a cycle.
    enum Mark : unsigned char { kNew, kOpen, kDone };
    // kOpen marks a node whose expansion is in progress, kDone one whose size is final.
    std::vector<Mark> mark(children.size(), kNew);
    // A node's size is itself plus the sizes of everything nested in or instanced by it, each
    // instance counted: B with 3 nested nodes has size 4, and A instancing B twice has 1 + 4 + 4 =
    // 9. Doubles keep large sums from wrapping.
    std::vector<double> size(children.size(), 1.0);
    auto targets = [&](std::size_t n) {
        std::vector<std::size_t> out = children[n];
        for (const std::string& id : instanced[n]) {
            auto it = byId.find(id);
            if (it != byId.end()) out.push_back(it->second);
        }
        return out;
    };
    // Every node not yet reached starts a walk, so separate trees are all covered.
    for (std::size_t root = 0; root < children.size(); ++root) {
        if (mark[root] != kNew) continue;
        std::vector<std::pair<std::size_t, bool>> stack{{root, false}};
        while (!stack.empty()) {
            auto [n, expanded] = stack.back();
            stack.pop_back();
            // The second visit comes after all the node's targets are done, so their sizes are
            // final.
            if (expanded) {
                double total = 1.0;
                for (std::size_t t : targets(n)) total += size[t];
                size[n] = total;
                mark[n] = kDone;
                if (total > static_cast<double>(kMaxSceneNodes))
                    return "its node instances expand to more than " + std::to_string(kMaxSceneNodes) + " nodes";
                continue;
            }
            // A node pushed twice is already done or in progress when its extra entry comes off
            // the stack.
            if (mark[n] == kDone) continue;
            if (mark[n] == kOpen) continue;
            mark[n] = kOpen;
            stack.push_back({n, true});
            for (std::size_t t : targets(n)) {
                // A target still in progress lies on the way down to this node, so instancing it
                // would expand without end.
                if (mark[t] == kOpen) return "a node instances itself or one of its parents";
                if (mark[t] == kNew) stack.push_back({t, false});
            }
        }
    }
    return {};
}

// The second field of statm is resident pages; a process whose file cannot be read gives 0.
std::size_t residentBytes(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Reads the file with the scene library in a child process under the limits. "" when the
// child read it within them (it is read again here, as safely); else why the file cannot be
// imported.
std::string readInChild(const std::string& path) {
    int fds[2];
    // O_CLOEXEC keeps the pipe's ends from passing into any program either process later executes.
    if (pipe2(fds, O_CLOEXEC) != 0) return "cannot start the reading process";
    // Output still buffered would otherwise be written twice, once by each process.
    std::fflush(nullptr);
    // The child starts as a copy of this process, so its resident size is judged against this
    // one's.
    const std::size_t baseline = residentBytes(getpid());
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return "cannot start the reading process";
    }
    if (pid == 0) {
        close(fds[0]);
        // A crash of the library ends the child plainly; the parent reports it from the status
        // (handlers inherited from the parent, such as a sanitizer's, would report it as ours).
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(sig, SIG_DFL);
        // Past the soft limit the child gets SIGXCPU and past the hard one SIGKILL; both are
        // reported as too much CPU time.
        rlimit cpu{static_cast<rlim_t>(kChildCpuSeconds), static_cast<rlim_t>(kChildCpuSeconds + 1)};
        setrlimit(RLIMIT_CPU, &cpu);
        if (!kAddressSanitizer) {
            // Address space: what the process already maps plus the allowance.
            std::ifstream statm("/proc/self/statm");
            std::size_t pages = 0;
            statm >> pages;
            // The first statm field is the total size in pages; the limit adds the allowance to
            // it, so an allocation beyond it fails inside the child, where bad_alloc is turned
            // into a memory message.
            const rlim_t limit = static_cast<rlim_t>(pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) +
                                                     kChildMemoryBytes);
            rlimit as{limit, limit};
            setrlimit(RLIMIT_AS, &as);
        }
        std::string answer;
        try {
            Assimp::Importer reader;
            // The child reads with the same flags as the parent will, so the checked scene is the
            // one the parent gets.
            const aiScene* scene = reader.ReadFile(path, kReadFlags);
            if (readable(scene)) {
                // "" means the scene fits the limits and may be read again in the parent.
                answer = checkScene(*scene);
            } else {
                // Refused by the library (perhaps for want of memory here): not read again.
                const std::string why = reader.GetErrorString() ? reader.GetErrorString() : "";
                answer = why.empty() ? "not a scene" : why;
                // A failure for want of memory gets the same message as the memory limit.
                if (why.find("bad_alloc") != std::string::npos)
                    answer = "reading it needs more than " + std::to_string(kChildMemoryBytes >> 20) + " MB";
            }
        } catch (const std::bad_alloc&) {
            answer = "reading it needs more than " + std::to_string(kChildMemoryBytes >> 20) + " MB";
        } catch (const std::exception& ex) {
            answer = ex.what();
        }
        // The prefix marks a complete answer: an empty answer means success, so output cut short
        // by a crash must not read as one.
        answer = "done:" + answer;
        const char* p = answer.data();
        std::size_t left = answer.size();
        // write may take only part of the answer; a failed write ends the message, which the
        // parent then finds incomplete.
        while (left > 0) {
            const ssize_t n = write(fds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        // _exit skips exit handlers and destructors of state copied from the parent and leaves its
        // stdio buffers unflushed.
        _exit(0);
    }
    // With the write end closed here, read sees end of file once the child ends.
    close(fds[1]);
    std::string answer, killedFor;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        pollfd pfd{fds[0], POLLIN, 0};
        // Waiting at most 100 ms lets the limits below be checked even while the child writes
        // nothing.
        const int ready = poll(&pfd, 1, 100);
        if (ready > 0) {
            char buf[4096];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n > 0) {
                answer.append(buf, static_cast<std::size_t>(n));
                // More may follow; reading goes on until end of file.
                continue;
            }
            // End of file or a read error ends the loop; an interrupted read goes on to the limit
            // checks and tries again.
            if (n == 0 || errno != EINTR) break;
        } else if (ready < 0 && errno != EINTR) {
            break;
        }
        // Memory is judged against the parent's resident size at fork plus the allowance; the wall
        // clock and the user's interrupt are checked after it, in that order.
        if (residentBytes(pid) > baseline + kChildMemoryBytes)
            killedFor = "reading it needs more than " + std::to_string(kChildMemoryBytes >> 20) + " MB";
        else if (std::chrono::steady_clock::now() - start > std::chrono::seconds(kChildWallSeconds))
            killedFor = "reading it takes more than " + std::to_string(kChildWallSeconds) + " s";
        else if (interruptRequested())
            killedFor = "interrupted";
        if (!killedFor.empty()) {
            // The child is killed at the first limit reached and reaped below.
            kill(pid, SIGKILL);
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    // Waiting is retried on EINTR so the child is always reaped and leaves no zombie.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A kill of our own is reported first, so its SIGKILL is not taken for the CPU hard limit.
    if (!killedFor.empty()) return killedFor;
    // A clean exit with a complete answer returns the child's verdict without the prefix.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && answer.rfind("done:", 0) == 0) return answer.substr(5);
    if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL))
        return "reading it takes more than " + std::to_string(kChildCpuSeconds) + " s of CPU time";
    if (WIFSIGNALED(status))
        return "the scene library failed on it (signal " + std::to_string(WTERMSIG(status)) + ")";
    return "the scene library failed on it (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
}

}  // namespace

// The two cheap checks of the raw file run first, then the full read in the child; the file is
// read in this process only when all three return "". Nodes made before an exception in run stay
// in the scene, and summary is written only on success.
bool importSceneFile(const std::string& path, std::string& error, std::ostream& warnings,
                     ImportSummary* summary) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "file -import: cannot find the file \"" + path + "\"";
        return false;
    }
    std::string refused = checkGlb(path);
    if (refused.empty()) refused = checkColladaInstances(path);
    if (refused.empty()) refused = readInChild(path);
    // The child's "not a scene" gets its own wording.
    if (refused == "not a scene") {
        error = "file -import: cannot read \"" + path + "\" as a scene";
        return false;
    }
    if (!refused.empty()) {
        error = "file -import: cannot read \"" + path + "\": " + refused;
        return false;
    }
    // Read here with the same flags the child used, so the scene matches the one it checked.
    Assimp::Importer reader;
    // Polygons stay as they are; normals are made only where the file has none.
    const aiScene* scene = nullptr;
    try {
        // The library may still throw here; the exception's message becomes the error.
        scene = reader.ReadFile(path, kReadFlags);
    } catch (const std::exception& ex) {
        error = "file -import: cannot read \"" + path + "\": " + ex.what();
        return false;
    }
    if (!readable(scene)) {
        const char* why = reader.GetErrorString();
        error = "file -import: cannot read \"" + path + "\"" +
                (why && *why ? std::string(": ") + why : std::string(" as a scene"));
        return false;
    }
    Importer importer(*scene, std::filesystem::path(path), warnings);
    try {
        importer.run();
    } catch (const std::exception& ex) {
        error = "file -import: \"" + path + "\": " + ex.what();
        return false;
    }
    if (summary) *summary = importer.summary;
    return true;
}

}  // namespace kivhost
