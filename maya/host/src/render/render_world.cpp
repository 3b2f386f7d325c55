/*
 * Turns the current scene into what the renderer casts rays into. build walks every live DAG node
 * that is a mesh, a NURBS surface or a light, once per visible DAG path. Each geometry path
 * becomes world-space triangles in a GeometryInstance. That instance is registered in the ray
 * caster all, and in shadows when it casts shadows, under an id equal to its index in geometry.
 * Lights become LightInstances. The box around all vertices gives diagonal, which scales bias. A
 * mutex-guarded table keyed by the tokens from beginRender lets findRender return the render that
 * endRender later removes.
 */
#include "render/render_world.h"

#include <maya/MPoint.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include "render/nurbs_shape.h"

namespace kivhost::render {

namespace {

// Reads the attribute's first number as a boolean, where any nonzero value is true. The fallback
// applies when the attribute is absent, the read fails or the read returns no value.
bool flag(Node* node, const char* attribute, bool fallback)
{
    std::vector<double> v;
    if (!node->findAttribute(attribute) || !Scene::get().getNumbers(node, attribute, v) || v.empty())
        return fallback;
    return v[0] != 0.0;
}

// Same lookup as flag, returning the first number itself.
double number(Node* node, const char* attribute, double fallback)
{
    std::vector<double> v;
    if (!node->findAttribute(attribute) || !Scene::get().getNumbers(node, attribute, v) || v.empty())
        return fallback;
    return v[0];
}

void transformPoint(const MMatrix& m, double x, double y, double z, double out[3])
{
    MPoint p = MPoint(x, y, z) * m;
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
}

// Transforms the origin and the tip, then takes their difference so the translation cancels, and
// normalises the result. Under a uniform scale of 2, (0,0,−1) becomes (0,0,−2) and then (0,0,−1).
// A zero-length result gives the zero vector.
void transformDirection(const MMatrix& m, double x, double y, double z, double out[3])
{
    double o[3], t[3];
    transformPoint(m, 0, 0, 0, o);
    transformPoint(m, x, y, z, t);
    double d[3] = {t[0] - o[0], t[1] - o[1], t[2] - o[2]};
    double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; ++i) out[i] = len > 0 ? d[i] / len : 0.0;
}

void addMesh(GeometryInstance& g, const MeshData& mesh)
{
    // Every point is appended in order, used by a face or not. A mesh vertex index is therefore
    // also its index in g.xyz.
    const std::vector<int> offsets = mesh.faceOffsets();
    for (const auto& p : mesh.points) {
        double w[3];
        transformPoint(g.world, p[0], p[1], p[2], w);
        g.xyz.insert(g.xyz.end(), {float(w[0]), float(w[1]), float(w[2])});
    }
    const int faces = mesh.faceCount();
    for (int f = 0; f < faces; ++f) {
        const int count = mesh.faceCounts[std::size_t(f)], first = offsets[std::size_t(f)];
        // A face with fewer than three corners, or whose span runs past faceVertices, is skipped
        // whole.
        if (count < 3 || first < 0 || std::size_t(first + count) > mesh.faceVertices.size()) continue;
        // A fan from the face's first corner. A five-corner face gives (0,1,2), (0,2,3) and
        // (0,3,4), which is three triangles.
        for (int k = 1; k + 1 < count; ++k) {
            const int corners[3] = {first, first + k, first + k + 1};
            bool ok = true;
            for (int c : corners) {
                int v = mesh.faceVertices[std::size_t(c)];
                ok = ok && v >= 0 && std::size_t(v) < mesh.points.size();
            }
            // A triangle with an out-of-range vertex is dropped alone; the face's other triangles
            // stay.
            if (!ok) continue;
            for (int c : corners) {
                g.triangles.push_back(std::uint32_t(mesh.faceVertices[std::size_t(c)]));
                // triangleCorners stores positions in faceVertices (face-vertex indices), not
                // point indices, so per-face-vertex data can be looked up.
                g.triangleCorners.push_back(c);
            }
            g.triangleFace.push_back(f);
        }
    }
}

void addNurbs(GeometryInstance& g, const NurbsSurface& surface)
{
    std::vector<float> xyz, uv;
    // The tessellator writes triangle indices straight into g.triangles. The xyz and uv buffers
    // are local and copied in below.
    surface.tessellate(8, xyz, g.triangles, uv);
    double u0, u1, v0, v1;
    surface.domain(u0, u1, v0, v1);
    // The loop stops at whichever of xyz and uv runs out first.
    for (std::size_t v = 0; v < xyz.size() / 3 && 2 * v + 1 < uv.size(); ++v) {
        double w[3];
        transformPoint(g.world, xyz[3 * v], xyz[3 * v + 1], xyz[3 * v + 2], w);
        g.xyz.insert(g.xyz.end(), {float(w[0]), float(w[1]), float(w[2])});
        // Parameters are normalised to the surface's domain. With u from 2 to 4, u = 3 gives 0.5.
        g.params.push_back(float((uv[2 * v] - u0) / (u1 - u0)));
        g.params.push_back(float((uv[2 * v + 1] - v0) / (v1 - v0)));
    }
    // A NURBS surface counts as a single face, 0.
    g.triangleFace.assign(g.triangles.size() / 3, 0);
}

std::mutex& rendersLock()
{
    // Function-local statics are created on first use. All access below goes through rendersLock.
    static std::mutex lock;
    return lock;
}
std::map<int, ActiveRender>& renders()
{
    static std::map<int, ActiveRender> table;
    return table;
}

}  // namespace

bool pathVisible(const std::vector<Node*>& path)
{
    for (Node* n : path)
        if (!flag(n, "visibility", true) || flag(n, "intermediateObject", false)) return false;
    return true;
}

void RenderWorld::build()
{
    // Everything is cleared first, so a second build replaces the previous world instead of adding
    // to it.
    all.clear();
    shadows.clear();
    geometry.clear();
    lights.clear();
    Scene& scene = Scene::get();
    // lo starts at +inf and hi at −inf, so the first vertex sets both.
    double lo[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::infinity()};
    double hi[3] = {-lo[0], -lo[1], -lo[2]};

    for (const NodePtr& node : scene.nodes()) {
        if (!node->alive || !node->isDag()) continue;
        // A mesh shape needs both the function set and loaded mesh data.
        const bool mesh = node->hasFn(MFn::kMesh) && node->mesh;
        const NurbsSurface* surface = node->hasFn(MFn::kNurbsSurface) ? nurbsSurfaceOf(node.get()) : nullptr;
        const bool light = node->hasFn(MFn::kLight);
        if (!mesh && !surface && !light) continue;
        const auto paths = scene.pathsTo(node.get());
        // Each DAG path to the shape is a separate instance with its own world matrix. i is
        // recorded as the instance number.
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (!pathVisible(paths[i])) continue;
            const MMatrix world = scene.worldMatrix(paths[i]);
            if (light) {
                LightInstance l;
                l.shape = node.get();
                const std::string& type = node->type->name;
                // Any light type other than these three is treated as Directional.
                l.kind = type == "pointLight"   ? LightInstance::Kind::Point
                         : type == "spotLight"  ? LightInstance::Kind::Spot
                         : type == "ambientLight" ? LightInstance::Kind::Ambient
                                                  : LightInstance::Kind::Directional;
                transformPoint(world, 0, 0, 0, l.position);
                // The light shines down its local −z axis.
                transformDirection(world, 0, 0, -1, l.axis);
                std::vector<double> c;
                if (!scene.getNumbers(node.get(), "color", c) || c.size() < 3) c = {1, 1, 1};
                const double intensity = number(node.get(), "intensity", 1.0);
                // Colour times intensity: colour (1, 0.5, 0) with intensity 2 gives (2, 1, 0). A
                // missing or short colour is white.
                for (int k = 0; k < 3; ++k) l.color[k] = c[std::size_t(k)] * intensity;
                l.decayRate = int(number(node.get(), "decayRate", 0));
                l.coneAngle = number(node.get(), "coneAngle", 0.0);
                l.penumbraAngle = number(node.get(), "penumbraAngle", 0.0);
                l.ambientShade = number(node.get(), "ambientShade", 0.0);
                l.castsShadows = flag(node.get(), "useRayTraceShadows", false) ||
                                 flag(node.get(), "useDepthMapShadows", false);
                lights.push_back(l);
                // Lights never become geometry.
                continue;
            }
            GeometryInstance g;
            g.shape = node.get();
            g.instance = int(i);
            g.world = world;
            g.nurbs = !mesh;
            if (mesh) addMesh(g, *node->mesh); else addNurbs(g, *surface);
            // Nothing is registered for an empty instance, so geometry ids stay dense.
            if (g.triangles.empty()) continue;
            for (std::size_t k = 0; k + 2 < g.xyz.size(); k += 3)
                for (int a = 0; a < 3; ++a) {
                    lo[a] = std::min(lo[a], double(g.xyz[k + std::size_t(a)]));
                    hi[a] = std::max(hi[a], double(g.xyz[k + std::size_t(a)]));
                }
            // The id is the index the instance takes at push_back below, which keeps geometry[id]
            // aligned with the ray casters.
            const unsigned id = unsigned(geometry.size());
            all.addMesh(id, g.xyz, g.triangles);
            // Geometry casts shadows unless castsShadows is present and off.
            if (flag(node.get(), "castsShadows", true)) shadows.addMesh(id, g.xyz, g.triangles);
            geometry.push_back(std::move(g));
        }
    }
    diagonal = 0.0;
    if (!geometry.empty()) {
        double d2 = 0.0;
        for (int a = 0; a < 3; ++a) d2 += (hi[a] - lo[a]) * (hi[a] - lo[a]);
        // With no geometry, or a non-finite extent, diagonal stays 0.
        diagonal = std::isfinite(d2) ? std::sqrt(d2) : 0.0;
    }
}

// The bias has a floor of 1e-4 and grows with the scene. A diagonal of 500 gives 0.05, and a
// diagonal of 0.2 gives 1e-4.
float RenderWorld::bias() const { return float(1e-4 * std::max(1.0, diagonal)); }

int beginRender(const ActiveRender& render)
{
    static int next = 0;
    std::lock_guard<std::mutex> lock(rendersLock());
    // At the int maximum the counter restarts at 0 before the increment, so tokens stay positive
    // and the next token is 1.
    if (next == std::numeric_limits<int>::max()) next = 0;
    const int token = ++next;
    // The table holds its own copy of render.
    renders()[token] = render;
    return token;
}

void endRender(int token)
{
    std::lock_guard<std::mutex> lock(rendersLock());
    // Erasing a token that is not in the table does nothing.
    renders().erase(token);
}

const ActiveRender* findRender(int token)
{
    std::lock_guard<std::mutex> lock(rendersLock());
    auto it = renders().find(token);
    // std::map elements do not move when others are added or erased, so the pointer stays valid
    // until this token is erased.
    return it == renders().end() ? nullptr : &it->second;
}

}  // namespace kivhost::render
