// The `render` command: a software render of the scene from one camera. One primary ray per
// pixel; at each hit the surface's shading node is given the standard shading inputs (the
// point, the normal, the matrices, the lights with a shadow fraction from a shadow ray of each
// light that casts shadows, the object and the render) and its "outColor" is evaluated through
// the dependency graph. Lambert-family nodes are shaded as Lambert. The linear picture is
// exposed (automatically unless -exposure is given), put through the tone curve and written
// to the workspace's images folder as PNG.
#include <maya/MPoint.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "mel/mel.h"
#include "render/nurbs_shape.h"
#include "render/picture_file.h"
#include "render/render_world.h"
#include "render/tone.h"

namespace kivhost::render {

namespace {

// Double-precision working vector for shading and camera math.
struct V3 {
    double x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 unit(V3 a)
{
    double l = std::sqrt(dot(a, a));
    // A zero vector is returned unchanged, so a degenerate triangle gets a zero normal rather than
    // NaNs.
    return l > 0 ? a * (1.0 / l) : a;
}
// Row vector times matrix, translation included; used for positions.
V3 point(const MMatrix& m, V3 p)
{
    MPoint r = MPoint(p.x, p.y, p.z) * m;
    return {r.x, r.y, r.z};
}
// Only the upper 3x3, in the same row-vector order as point, so directions and normals are not
// translated.
V3 vector(const MMatrix& m, V3 v)
{
    return {v.x * m(0, 0) + v.y * m(1, 0) + v.z * m(2, 0), v.x * m(0, 1) + v.y * m(1, 1) + v.z * m(2, 1),
            v.x * m(0, 2) + v.y * m(1, 2) + v.z * m(2, 2)};
}

// One light as seen from a shaded point.
struct LightAtPoint {
    V3 toLight;  // world, unit
    V3 color;    // after decay and cone
    double shadow = 0.0;
    // Ambient lights add their color without a cosine or shadow term.
    bool ambient = false;
};

// A node's plug when the node has the attribute (an invalid plug otherwise), with the value
// this render stored on it last: a value that does not change from pixel to pixel (the
// matrices, the render, most of the light data) is stored once, so that it does not make the
// shading network's outputs dirty at every pixel.
struct OptionalPlug {
    MPlug plug;
    bool valid = false;
    bool stored = false;
    // The value last written to the plug; store compares against it to skip identical writes.
    Value last;
};

// Checks the root attribute first, taking the part before the first '[' or '.':
// "lightDataArray[2].lightDirection" checks "lightDataArray". The plug is valid only when that
// attribute exists and the path resolves.
OptionalPlug findPlug(const NodePtr& node, const std::string& path)
{
    OptionalPlug p;
    std::string error;
    p.valid = node->findAttribute(path.substr(0, path.find_first_of("[.")) ) &&
              Scene::get().plugOnNode(node, path, p.plug, error);
    return p;
}

struct Chooser {
    OptionalPlug outUv;
    // Filled from the connections into the chooser's uvSets attribute: the source node and the
    // string value of its plug.
    std::vector<std::pair<const Node*, std::string>> sets;  // connected shape and its UV set name
};

struct LightPlugs {
    OptionalPlug direction, intensity, ambient, diffuse, specular, shadowFraction, preShadow;
};

// What the renderer needs of one shading node, looked up once per render.
struct ShaderInfo {
    NodePtr node;
    bool lambert = false;
    OptionalPlug outColor, color, diffuse, incandescence, ambientColor;
    OptionalPlug pointCamera, normalCamera, eyeToWorld, worldToEye, objectToWorld, objectId, raySampler;
    std::vector<LightPlugs> lights;
    std::vector<Chooser> choosers;
};

// Skips the write when the same numbers were stored last. A failed storePlug leaves stored false,
// so the next call writes again. Returns whether the plug now holds the numbers.
bool store(OptionalPlug& p, std::initializer_list<double> numbers)
{
    if (!p.valid) return false;
    if (p.stored && std::equal(p.last.numbers.begin(), p.last.numbers.end(), numbers.begin(), numbers.end()))
        return true;
    p.last.numbers.assign(numbers.begin(), numbers.end());
    p.stored = storePlug(p.plug, p.last);
    return p.stored;
}

// The matrix form of store, with the same skip-and-retry rule.
bool store(OptionalPlug& p, const MMatrix& m)
{
    if (!p.valid) return false;
    if (p.stored && p.last.matrix == m) return true;
    p.last.matrix = m;
    p.stored = storePlug(p.plug, p.last);
    return p.stored;
}

// Falls back when the plug is invalid, evaluation fails or fewer than three numbers come back.
V3 evaluateColor(const OptionalPlug& p, V3 fallback)
{
    Value v;
    if (!p.valid || !evaluatePlug(p.plug, v) || v.numbers.size() < 3) return fallback;
    return {v.numbers[0], v.numbers[1], v.numbers[2]};
}

double evaluateNumber(const OptionalPlug& p, double fallback)
{
    Value v;
    if (!p.valid || !evaluatePlug(p.plug, v) || v.numbers.empty()) return fallback;
    return v.numbers[0];
}

class Renderer {
  public:
    // Indexes the scene once per render. members_ maps each shape to the alive shading engines
    // that list it, in scene order; sources_ maps each node to every connection ending on it.
    Renderer(const RenderWorld& world, const ActiveRender& camera, int token)
        : world_(world), camera_(camera), token_(token)
    {
        Scene& scene = Scene::get();
        for (const NodePtr& n : scene.nodes()) {
            if (!n->alive || !n->hasFn(MFn::kShadingEngine)) continue;
            for (const SetMember& m : n->members)
                if (m.node) members_[m.node].push_back({n.get(), &m});
        }
        for (const Connection& c : scene.connections())
            if (Node* dst = plugNode(c.destination)) sources_[dst].push_back(c);
    }

    V3 shade(const RayHit& hit, V3 eye, V3 rayDirection)
    {
        // The hit id indexes world_.geometry directly, so each mesh must be added to world.all
        // with its index there.
        const GeometryInstance& g = world_.geometry[hit.id];
        const std::size_t t = std::size_t(hit.triangle);
        const std::uint32_t* tri = &g.triangles[t * 3];
        V3 corner[3];
        for (int k = 0; k < 3; ++k)
            corner[k] = {g.xyz[3 * tri[k]], g.xyz[3 * tri[k] + 1], g.xyz[3 * tri[k] + 2]};
        // Barycentric weights: u = 0.2 and v = 0.3 give the first corner a weight of 0.5.
        const double bu = hit.u, bv = hit.v, bw = 1.0 - bu - bv;
        const V3 p = corner[0] * bw + corner[1] * bu + corner[2] * bv;
        // A flat face normal, from the triangle's winding.
        V3 n = unit(cross(corner[1] - corner[0], corner[2] - corner[0]));
        if (dot(n, rayDirection) > 0) n = n * -1.0;  // two-sided: face the viewer
        (void)eye;

        // Falls back to face 0 when triangleFace has no entry for this triangle.
        const int face = t < g.triangleFace.size() ? g.triangleFace[t] : 0;
        ShaderInfo* shader = shaderFor(g, face);

        std::vector<LightAtPoint> lights = lightsAt(p, n);
        // The UV choosers are written before any colour is evaluated, on both the Lambert and the
        // plugin path.
        if (shader) setUv(*shader, g, t, bu, bv);
        if (!shader || shader->lambert) return lambert(shader, n, lights);
        return plugin(*shader, g, hit.id, p, n, lights);
    }

  private:
    // Returns one entry per world light, in world_.lights order, so entry i matches the
    // lightDataArray[i] plugs that infoFor built.
    std::vector<LightAtPoint> lightsAt(V3 p, V3 n)
    {
        std::vector<LightAtPoint> out;
        const float bias = world_.bias();
        for (const LightInstance& l : world_.lights) {
            LightAtPoint a;
            a.color = {l.color[0], l.color[1], l.color[2]};
            double distance = std::numeric_limits<double>::infinity();
            const V3 axis{l.axis[0], l.axis[1], l.axis[2]};
            if (l.kind == LightInstance::Kind::Ambient) {
                a.ambient = true;
                // An ambient light gets the normal as its direction and no shadow ray.
                a.toLight = n;
                out.push_back(a);
                continue;
            }
            if (l.kind == LightInstance::Kind::Directional) {
                // A directional light shines along its axis; distance stays infinite, so the
                // shadow ray is unbounded.
                a.toLight = axis * -1.0;
            } else {
                const V3 d = V3{l.position[0], l.position[1], l.position[2]} - p;
                distance = std::sqrt(dot(d, d));
                a.toLight = unit(d);
                // Inverse-power decay: at distance 2 with decayRate 2 the color is divided by 4.
                if (l.decayRate > 0 && distance > 0) a.color = a.color * (1.0 / std::pow(distance, l.decayRate));
                if (l.kind == LightInstance::Kind::Spot) {
                    // acos gives radians, so coneAngle and penumbraAngle are compared as radians.
                    const double angle = std::acos(std::clamp(dot(a.toLight * -1.0, axis), -1.0, 1.0));
                    const double inner = l.coneAngle / 2, outer = inner + std::max(0.0, l.penumbraAngle);
                    // Linear falloff across the penumbra. Cone 40° and penumbra 10° give inner 20°
                    // and outer 30°, so at 25° f = 0.5. A negative penumbra makes inner and outer
                    // equal, and no division is reached.
                    double f = angle <= inner ? 1.0 : angle >= outer ? 0.0 : (outer - angle) / (outer - inner);
                    a.color = a.color * f;
                }
            }
            if (!l.castsShadows) {
                out.push_back(a);
                continue;
            }
            // The shadow ray leaves from the viewer's side of the surface.
            const V3 o = p + n * bias;
            const float origin[3] = {float(o.x), float(o.y), float(o.z)};
            const float dir[3] = {float(a.toLight.x), float(a.toLight.y), float(a.toLight.z)};
            // Stops short of the light by twice the bias: distance 10 with bias 0.01 gives 9.98.
            const float far = std::isfinite(distance) ? float(std::max(0.0, distance - 2.0 * bias))
                                                      : std::numeric_limits<float>::infinity();
            // The shadow is all or nothing: 1 when anything blocks the ray, else 0.
            a.shadow = world_.shadows.occluded(origin, dir, 0.0f, far) ? 1.0 : 0.0;
            out.push_back(a);
        }
        return out;
    }

    // Computes color × (ambientColor + ambient lights + Σ light × max(0, n·l) × diffuse × (1 −
    // shadow)) + incandescence. Without a shader it uses gray 0.5 and diffuse 0.8: one white light
    // head-on gives 0.4.
    V3 lambert(ShaderInfo* s, V3 n, const std::vector<LightAtPoint>& lights)
    {
        const V3 color = s ? evaluateColor(s->color, {0.5, 0.5, 0.5}) : V3{0.5, 0.5, 0.5};
        const double diffuse = s ? evaluateNumber(s->diffuse, 0.8) : 0.8;
        const V3 glow = s ? evaluateColor(s->incandescence, {0, 0, 0}) : V3{0, 0, 0};
        const V3 ambientColor = s ? evaluateColor(s->ambientColor, {0, 0, 0}) : V3{0, 0, 0};
        V3 sum = ambientColor;
        for (const LightAtPoint& l : lights) {
            if (l.ambient) {
                sum = sum + l.color;
                continue;
            }
            const double cosine = std::max(0.0, dot(n, l.toLight)) * diffuse * (1.0 - l.shadow);
            sum = sum + l.color * cosine;
        }
        return V3{color.x * sum.x, color.y * sum.y, color.z * sum.z} + glow;
    }

    // Writes the standard shading inputs through store, so only values that change from pixel to
    // pixel dirty the network, then pulls outColor through the graph.
    V3 plugin(ShaderInfo& s, const GeometryInstance& g, unsigned id, V3 p, V3 n,
              const std::vector<LightAtPoint>& lights)
    {
        const V3 pc = point(camera_.worldToEye, p);
        const V3 nc = unit(vector(camera_.worldToEye, n));
        store(s.pointCamera, {pc.x, pc.y, pc.z});
        store(s.normalCamera, {nc.x, nc.y, nc.z});
        store(s.eyeToWorld, camera_.eyeToWorld);
        store(s.worldToEye, camera_.worldToEye);
        store(s.objectToWorld, g.world);
        // Written as one more than the hit id.
        store(s.objectId, {double(id + 1)});
        store(s.raySampler, {double(token_)});
        // Only as many lights as both lists hold: a node built with fewer lightDataArray entries
        // gets the first ones.
        for (std::size_t i = 0; i < lights.size() && i < s.lights.size(); ++i) {
            const LightAtPoint& l = lights[i];
            LightPlugs& lp = s.lights[i];
            const V3 dc = unit(vector(camera_.worldToEye, l.toLight));
            store(lp.direction, {dc.x, dc.y, dc.z});
            // The intensity includes decay and cone but not the shadow, which goes to
            // lightShadowFraction.
            store(lp.intensity, {l.color.x, l.color.y, l.color.z});
            store(lp.ambient, {l.ambient ? 1.0 : 0.0});
            store(lp.diffuse, {l.ambient ? 0.0 : 1.0});
            store(lp.specular, {l.ambient ? 0.0 : 1.0});
            store(lp.shadowFraction, {l.shadow});
            store(lp.preShadow, {1.0});
        }
        // Black when outColor is missing or cannot be evaluated.
        return evaluateColor(s.outColor, {0, 0, 0});
    }

    // Gives every UV chooser upstream of the shader the hit's coordinate in the UV set the
    // chooser names for this shape (the shape's current set when it names none).
    void setUv(ShaderInfo& s, const GeometryInstance& g, std::size_t t, double bu, double bv)
    {
        for (Chooser& c : s.choosers) {
            double u = 0, v = 0;
            // NURBS triangles interpolate the two params stored for each vertex.
            if (g.nurbs) {
                const std::uint32_t* tri = &g.triangles[t * 3];
                double w[3] = {1.0 - bu - bv, bu, bv};
                for (int k = 0; k < 3; ++k) {
                    u += w[k] * g.params[2 * tri[k]];
                    v += w[k] * g.params[2 * tri[k] + 1];
                }
            } else if (g.shape->mesh) {
                MeshData& mesh = *g.shape->mesh;
                std::string name = mesh.currentUVSet;
                for (const auto& entry : c.sets)
                    if (entry.first == g.shape) name = entry.second;
                const MeshData::UVSet* set = mesh.uvSet(name);
                if (set) {
                    const double w[3] = {1.0 - bu - bv, bu, bv};
                    bool ok = true;
                    for (int k = 0; k < 3 && ok; ++k) {
                        // triangleCorners maps each triangle corner to a face-vertex index into
                        // uvIds; any index out of range gives UV (0, 0).
                        const int corner = g.triangleCorners[t * 3 + std::size_t(k)];
                        const int uvId = corner >= 0 && std::size_t(corner) < set->uvIds.size()
                                             ? set->uvIds[std::size_t(corner)]
                                             : -1;
                        ok = uvId >= 0 && std::size_t(uvId) < set->u.size() && std::size_t(uvId) < set->v.size();
                        if (ok) {
                            u += w[k] * set->u[std::size_t(uvId)];
                            v += w[k] * set->v[std::size_t(uvId)];
                        }
                    }
                    if (!ok) u = v = 0;
                }
            }
            // Choosers may be shared between shaders: always stored.
            c.outUv.stored = false;
            store(c.outUv, {u, v});
        }
    }

    // Picks the first member of the shape's engines that matches this instance (a negative
    // instance matches all) and this face (an empty face list matches every face). The result is
    // cached per engine, so all faces assigned to one engine share a ShaderInfo.
    ShaderInfo* shaderFor(const GeometryInstance& g, int face)
    {
        Node* group = nullptr;
        auto it = members_.find(g.shape);
        if (it != members_.end())
            for (const auto& [engine, member] : it->second) {
                if (member->instance >= 0 && member->instance != g.instance) continue;
                if (!member->faces.empty() &&
                    std::find(member->faces.begin(), member->faces.end(), face) == member->faces.end())
                    continue;
                group = engine;
                break;
            }
        if (!group) return nullptr;
        auto cached = byGroup_.find(group);
        if (cached != byGroup_.end()) return cached->second;

        ShaderInfo* info = nullptr;
        Scene& scene = Scene::get();
        MPlug surface;
        std::string error;
        if (scene.plugOnNode(scene.shared(group), "surfaceShader", surface, error))
            if (const Connection* c = scene.incoming(surface))
                if (Node* source = plugNode(c->source)) info = &infoFor(scene.shared(source));
        // A null result is cached too, so an engine with no connected surfaceShader is looked up
        // only once.
        byGroup_[group] = info;
        return info;
    }

    ShaderInfo& infoFor(const NodePtr& node)
    {
        auto found = shaders_.find(node.get());
        if (found != shaders_.end()) return *found->second;
        auto info = std::make_unique<ShaderInfo>();
        info->node = node;
        // Only built-in Lambert-family nodes take the internal Lambert path; user nodes are always
        // evaluated through outColor.
        info->lambert = !node->user && node->hasFn(MFn::kLambert);
        info->outColor = findPlug(node, "outColor");
        info->color = findPlug(node, "color");
        info->diffuse = findPlug(node, "diffuse");
        info->incandescence = findPlug(node, "incandescence");
        info->ambientColor = findPlug(node, "ambientColor");
        info->pointCamera = findPlug(node, "pointCamera");
        info->normalCamera = findPlug(node, "normalCamera");
        info->eyeToWorld = findPlug(node, "matrixEyeToWorld");
        info->worldToEye = findPlug(node, "matrixWorldToEye");
        info->objectToWorld = findPlug(node, "matrixObjectToWorld");
        info->objectId = findPlug(node, "objectId");
        info->raySampler = findPlug(node, "raySampler");
        // One LightPlugs per world light, with the same index as lightsAt's entries.
        if (node->findAttribute("lightDataArray")) {
            for (std::size_t i = 0; i < world_.lights.size(); ++i) {
                const std::string e = "lightDataArray[" + std::to_string(i) + "].";
                LightPlugs lp;
                lp.direction = findPlug(node, e + "lightDirection");
                lp.intensity = findPlug(node, e + "lightIntensity");
                lp.ambient = findPlug(node, e + "lightAmbient");
                lp.diffuse = findPlug(node, e + "lightDiffuse");
                lp.specular = findPlug(node, e + "lightSpecular");
                lp.shadowFraction = findPlug(node, e + "lightShadowFraction");
                lp.preShadow = findPlug(node, e + "preShadowIntensity");
                info->lights.push_back(lp);
            }
        }
        // UV choosers anywhere upstream of the shader.
        std::set<const Node*> seen{node.get()};
        std::vector<Node*> pending{node.get()};
        Scene& scene = Scene::get();
        // A depth-first walk over incoming connections; seen stops cycles and repeats, and the
        // walk goes on past each chooser to the nodes above it.
        while (!pending.empty()) {
            Node* current = pending.back();
            pending.pop_back();
            auto in = sources_.find(current);
            if (in == sources_.end()) continue;
            for (const Connection& c : in->second) {
                Node* src = plugNode(c.source);
                if (!src || !seen.insert(src).second) continue;
                pending.push_back(src);
                if (!src->hasFn(MFn::kUvChooser)) continue;
                Chooser chooser;
                chooser.outUv = findPlug(scene.shared(src), "outUv");
                auto sets = sources_.find(src);
                if (sets != sources_.end())
                    for (const Connection& s : sets->second) {
                        Attribute* a = plugAttribute(s.destination);
                        // Only connections into the chooser's uvSets attribute name a UV set.
                        if (!a || a->root()->longName != "uvSets") continue;
                        Value name;
                        if (evaluatePlug(s.source, name)) chooser.sets.push_back({plugNode(s.source), name.text});
                    }
                info->choosers.push_back(chooser);
            }
        }
        ShaderInfo& ref = *info;
        // The ShaderInfo lives on the heap, so the reference survives moving the unique_ptr into
        // the map.
        shaders_[node.get()] = std::move(info);
        return ref;
    }

    const RenderWorld& world_;
    const ActiveRender& camera_;
    int token_;
    // Shape to (shading engine, membership entry), filled by the constructor.
    std::map<const Node*, std::vector<std::pair<Node*, const SetMember*>>> members_;
    std::map<const Node*, std::vector<Connection>> sources_;
    // Shading engine to its surface shader's info, or null.
    std::map<const Node*, ShaderInfo*> byGroup_;
    std::map<const Node*, std::unique_ptr<ShaderInfo>> shaders_;
};

// The camera shape named directly or through its transform.
NodePtr findCamera(const std::string& name)
{
    Scene& scene = Scene::get();
    NodePtr node = scene.find(name);
    if (!node) return nullptr;
    if (node->hasFn(MFn::kCamera)) return node;
    for (Node* child : node->children)
        if (child->hasFn(MFn::kCamera)) return scene.shared(child);
    return nullptr;
}

bool renderCommand(const mel::CommandCall& call, mel::Value& result, std::string& error)
{
    static const std::vector<mel::FlagSpec> flags = {
        {"x", "xresolution", 1}, {"y", "yresolution", 1}, {"e", "exposure", 1}, {"tc", "toneCurve", 1}};
    mel::ParsedFlags parsed;
    if (!parsed.parse(call, flags, error)) return false;
    const double w = parsed.has("xresolution") ? parsed.values("xresolution").at(0).asDouble() : 640;
    const double h = parsed.has("yresolution") ? parsed.values("yresolution").at(0).asDouble() : 480;
    // Rejects fractions (640.5) and anything out of range; NaN fails every comparison and is
    // rejected too.
    if (!(w >= 1 && w <= 16384) || !(h >= 1 && h <= 16384) || w != std::floor(w) || h != std::floor(h)) {
        error = "render: the resolution must be whole numbers from 1 to 16384.";
        return false;
    }
    // A fixed exposure in stops scales the values by 2^exposure; without it each picture gets
    // its own exposure from its lit pixels.
    ExposureSettings exposure;
    if (!parseExposure("render", parsed.has("exposure"),
                       parsed.has("exposure") ? parsed.values("exposure").at(0).asDouble() : 0.0,
                       parsed.has("toneCurve"), parsed.has("toneCurve") ? parsed.values("toneCurve").at(0).asString() : "",
                       exposure, error))
        return false;
    if (parsed.positional().size() != 1) {
        error = "render: give one camera.";
        return false;
    }
    const std::string cameraName = parsed.positional()[0].asString();
    NodePtr camera = findCamera(cameraName);
    if (!camera) {
        error = "render: No camera named '" + cameraName + "'.";
        return false;
    }
    Scene& scene = Scene::get();
    // The first path gives the world matrix, so an instanced camera renders from its first
    // instance.
    const auto paths = scene.pathsTo(camera.get());
    if (paths.empty()) {
        error = "render: the camera '" + cameraName + "' is not in the scene.";
        return false;
    }
    const int width = int(w), height = int(h);

    RenderWorld world;
    world.build();
    ActiveRender active;
    active.world = &world;
    active.eyeToWorld = scene.worldMatrix(paths[0]);
    active.worldToEye = active.eyeToWorld.inverse();
    // The token is written to raySampler plugs, and endRender closes it after the pixel loop.
    const int token = beginRender(active);

    auto attr = [&](const char* name, double fallback) {
        std::vector<double> v;
        return scene.getNumbers(camera.get(), name, v) && !v.empty() ? v[0] : fallback;
    };
    // Fallbacks for attributes that cannot be read: 35 mm focal length and 1.41732-inch aperture.
    const double focal = attr("focalLength", 35.0), aperture = attr("horizontalFilmAperture", 1.41732);
    const bool ortho = attr("orthographic", 0.0) != 0.0;
    const double orthoWidth = attr("orthographicWidth", 30.0);
    // Half-width of the view at distance 1, with the aperture taken in inches: 1.41732 × 25.4 ≈ 36
    // mm over 70 mm gives about 0.514. A focal length of 0 or less uses 1.0.
    const double tanX = focal > 0 ? aperture * 25.4 / (2.0 * focal) : 1.0;
    // The vertical extent is the horizontal one times height/width, keeping pixels square.
    const double aspect = double(height) / double(width);

    const V3 eye = point(active.eyeToWorld, {0, 0, 0});
    Renderer renderer(world, active, token);
    std::vector<float> linear(std::size_t(width) * std::size_t(height) * 3, 0.0f);
    LogAverage average;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Pixel centres in [-1, 1], with y flipped so row 0 is the top: x = 0 of 640 gives
            // −0.99844.
            const double sx = ((x + 0.5) / width) * 2.0 - 1.0, sy = 1.0 - ((y + 0.5) / height) * 2.0;
            V3 originCam{0, 0, 0}, dirCam{sx * tanX, sy * tanX * aspect, -1.0};
            if (ortho) {
                // Orthographic rays are parallel and start on the camera plane, spread over
                // orthographicWidth.
                originCam = {sx * orthoWidth / 2, sy * orthoWidth / 2 * aspect, 0};
                dirCam = {0, 0, -1};
            }
            const V3 o = point(active.eyeToWorld, originCam), d = unit(vector(active.eyeToWorld, dirCam));
            const float of[3] = {float(o.x), float(o.y), float(o.z)}, df[3] = {float(d.x), float(d.y), float(d.z)};
            const RayHit hit = world.all.firstHit(of, df, 0.0f, std::numeric_limits<float>::infinity());
            // Missed pixels stay black and are left out of the average.
            if (!hit.hit) continue;
            const V3 c = renderer.shade(hit, eye, d);
            float* px = &linear[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
            px[0] = float(c.x);
            px[1] = float(c.y);
            px[2] = float(c.z);
            average.add(luminance(c.x, c.y, c.z));
        }
    endRender(token);

    // Automatic exposure comes from the log average of the lit pixels; otherwise the gain is
    // 2^stops, so −1 halves every value.
    const double gain = exposure.automatic ? autoGain(average.value()) : std::exp2(exposure.stops);
    std::vector<unsigned char> pixels(linear.size());
    for (std::size_t i = 0; i < linear.size(); ++i) pixels[i] = toByte(displayValue(linear[i] * gain, exposure.curve));

    std::string folder = scene.workspaceRoot + "images";
    std::error_code ec;
    // Errors are ignored here; an unusable folder shows up as the write error below.
    std::filesystem::create_directories(folder, ec);
    // Named after the camera's first parent, else the shape itself, so rendering the same camera
    // again replaces the file.
    std::string base = camera->parents.empty() ? camera->name : camera->parents[0]->name;
    const std::string path = folder + "/" + base + ".png";
    if (!writePngFile(path, width, height, 3, pixels.data(), error)) {
        error = "render: " + error;
        return false;
    }
    result = mel::Value::ofString(path);
    return true;
}

// Registers the command during static initialization.
const bool registered = [] {
    mel::registerCommand("render", renderCommand);
    return true;
}();

}  // namespace

}  // namespace kivhost::render
