// Query commands: ls, listRelatives, polyEvaluate, exactWorldBoundingBox and xform.
#include "commands/command_util.h"

#include <maya/MEulerRotation.h>
#include <maya/MPoint.h>
#include <maya/MStringArray.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace kivhost::commands {

namespace {

// Reads the attribute through Scene::getNumbers and treats any nonzero first value as on. The
// fallback is returned when the read fails or yields no numbers. The const_cast is there because
// getNumbers takes a non-const node.
bool flagOn(const Node* n, const char* attr, bool fallback)
{
    std::vector<double> v;
    if (!Scene::get().getNumbers(const_cast<Node*>(n), attr, v) || v.empty()) return fallback;
    return v[0] != 0;
}

// Only DAG nodes can count as intermediate, and the flag defaults to off. A non-DAG node, or one
// whose attribute cannot be read, is never intermediate.
bool isIntermediate(const Node* n) { return n->isDag() && flagOn(n, "intermediateObject", false); }

// Visible: the node and all its ancestors on some path have visibility on, and it is no
// intermediate object.
bool isVisible(const Node* n)
{
    // Visibility defaults to on when the attribute cannot be read. A non-DAG node is never
    // visible, because it has no place in the hierarchy to check.
    if (!n->isDag() || isIntermediate(n) || !flagOn(n, "visibility", true)) return false;
    // A root with no parents is visible once its own flags pass.
    if (n->parents.empty()) return true;
    // With instancing a node can have several parents, so the walk recurses up each parent and
    // stops at the first chain that is fully visible.
    for (const Node* p : n->parents)
        if (isVisible(p)) return true;
    return false;
}

bool isMaterial(const Node* n)
{
    // Lambert-derived nodes, which include blinn and phong, and surfaceShader nodes are materials
    // by function set.
    if (n->hasFn(MFn::kLambert) || n->hasFn(MFn::kSurfaceShader)) return true;
    // Plugin node types count as materials when their classification starts with "shader/surface".
    // rfind at position 0 is a prefix test.
    return n->type->plugin && n->type->classification.rfind("shader/surface", 0) == 0;
}

}  // namespace

// A node is of a type when that is its own type or one it derives from: "ls -type light"
// lists every kind of light and "ls -type lambert" the blinn, phong and phongE nodes too.
bool typeMatches(Node* n, const std::string& type)
{
    // An exact match on the node's own type name wins before any abstract lookup.
    if (n->type->name == type) return true;
    // Abstract type names map to function sets, and such a name matches through hasFn. For
    // example, "light" matches spot and point lights alike. A name that is neither the node's own
    // type nor in this table gives false.
    static const std::pair<const char*, MFn::Type> kAbstract[] = {
        {"light", MFn::kLight},         {"nonAmbientLight", MFn::kNonAmbientLight},
        {"dagNode", MFn::kDagNode},     {"shape", MFn::kShape},
        {"transform", MFn::kTransform}, {"nonExtendedLightShapeNode", MFn::kNonExtendedLight},
        {"surfaceShape", MFn::kSurface}, {"objectSet", MFn::kSet},
        {"reflect", MFn::kReflect},     {"lambert", MFn::kLambert}};
    for (auto& [name, fn] : kAbstract)
        if (type == name) return n->hasFn(fn);
    return false;
}

namespace {

// The node types named by every -type flag of a call (each may hold one type or several).
std::vector<std::string> typeFlagValues(const ParsedFlags& f)
{
    std::vector<std::string> types;
    // Each -type occurrence k may carry a string or a string array, and all of them are flattened
    // into one list. For example, "-type mesh -type transform" gives {"mesh", "transform"}.
    for (int k = 0; k < f.count("type"); ++k)
        for (auto& t : f.value("type", 0, k).asStringArray()) types.push_back(t);
    return types;
}

bool lsCommand(const CommandCall& call, Value& result, std::string& error)
{
    ParsedFlags f;
    // Each entry gives the short name, the long name and the number of arguments the flag takes.
    if (!f.parse(call, {{"typ", "type", 1},        {"sl", "selection", 0},      {"dag", "dagObjects", 0},
                        {"l", "long", 0},          {"tr", "transforms", 0},     {"s", "shapes", 0},
                        {"lt", "lights", 0},       {"ca", "cameras", 0},        {"ni", "noIntermediate", 0},
                        {"v", "visible", 0},       {"mat", "materials", 0},     {"st", "showType", 0},
                        {"g", "geometry", 0},      {"io", "intermediateObjects", 0}},
                 error))
        return false;
    Scene& scene = Scene::get();
    const std::vector<std::string> types = typeFlagValues(f);
    // Positional arguments are name patterns, flattened the same way as the -type values.
    std::vector<std::string> patterns;
    for (auto& v : f.positional())
        for (auto& s : v.asStringArray()) patterns.push_back(s);
    // A node is kept only if it passes every filter flag given, so the flags combine as AND.
    // Within the -type list and within the pattern list, matching any one entry is enough, so each
    // list combines as OR.
    auto keep = [&](Node* n) {
        if (!types.empty()) {
            bool ok = false;
            for (auto& t : types) ok = ok || typeMatches(n, t);
            if (!ok) return false;
        }
        if (f.has("dagObjects") && !n->isDag()) return false;
        if (f.has("transforms") && !n->hasFn(MFn::kTransform)) return false;
        if (f.has("shapes") && !n->type->shape) return false;
        if (f.has("geometry") && !n->hasFn(MFn::kSurface)) return false;
        if (f.has("lights") && !n->hasFn(MFn::kLight)) return false;
        if (f.has("cameras") && !n->hasFn(MFn::kCamera)) return false;
        if (f.has("materials") && !isMaterial(n)) return false;
        if (f.has("noIntermediate") && isIntermediate(n)) return false;
        if (f.has("intermediateObjects") && !isIntermediate(n)) return false;
        if (f.has("visible") && !isVisible(n)) return false;
        if (!patterns.empty()) {
            bool ok = false;
            // A pattern matches by wildcard on the short name, or when Scene::find resolves the
            // pattern to this very node.
            for (auto& p : patterns) ok = ok || matchesPattern(n->name, p) || scene.find(p).get() == n;
            if (!ok) return false;
        }
        return true;
    };
    auto nameOf = [&](Node* n) {
        // Long names use only the first path from pathsTo, so an instanced node is listed under
        // one path. Non-DAG nodes keep their plain name.
        if (f.has("long") && n->isDag()) return scene.fullPathName(scene.pathsTo(n).front());
        return n->name;
    };
    std::vector<std::string> names;
    // With -showType each name is followed by its type name, so the result alternates name and
    // type, as in {"pCube1", "transform"}.
    auto push = [&](Node* n, const std::string& name) {
        names.push_back(name);
        if (f.has("showType")) names.push_back(n->type->name);
    };
    // In selection mode, output follows the active selection order, and the filters are applied to
    // the node that owns each item.
    if (f.has("selection")) {
        for (auto& item : scene.activeSelection().kivItems()) {
            Node* n = nodeOf(item.node);
            if (!n || !keep(n)) continue;
            // Whole-node items are pushed as plain names. Plug and component items are rebuilt in
            // a one-item MSelectionList so their selection strings, such as per-component names,
            // come out; each string is paired with the owning node's type.
            if (item.component.isNull() && item.plug.isNull()) {
                push(n, nameOf(n));
                continue;
            }
            MSelectionList one;
            if (!item.plug.isNull())
                one.add(item.plug);
            else
                one.add(item.path, item.component);
            MStringArray strings;
            one.getSelectionStrings(strings);
            for (auto& s : strings) push(n, s.asChar());
        }
    } else {
        // Without -selection every node in the scene is tested, in scene order.
        for (auto& n : scene.nodes())
            if (keep(n.get())) push(n.get(), nameOf(n.get()));
    }
    result = Value::ofStringArray(names);
    return true;
}

// Depth-first pre-order: each child is pushed and then its whole subtree. An instanced node
// reachable through several parents is pushed once per route.
void descendants(Node* n, std::vector<Node*>& out)
{
    for (Node* c : n->children) {
        out.push_back(c);
        descendants(c, out);
    }
}

bool listRelativesCommand(const CommandCall& call, Value& result, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"s", "shapes", 0},        {"p", "parent", 0},         {"c", "children", 0},
                        {"ad", "allDescendents", 0}, {"f", "fullPath", 0},      {"pa", "path", 0},
                        {"typ", "type", 1},         {"ni", "noIntermediate", 0}, {"ap", "allParents", 0}},
                 error))
        return false;
    Scene& scene = Scene::get();
    const std::vector<std::string> types = typeFlagValues(f);
    std::vector<std::string> names;
    // Shared across all input objects, so a node reached from two inputs, or twice through
    // instancing, is listed once.
    std::set<Node*> seen;
    for (auto& name : objectsOrSelection(f.positional())) {
        // An unresolvable name aborts the whole command with the error that requireNode set.
        NodePtr node = requireNode(name, error);
        if (!node) return false;
        std::vector<Node*> found;
        if (f.has("parent") || f.has("allParents")) {
            found = node->parents;
            // -parent alone keeps only the first parent, while -allParents keeps every parent.
            if (f.has("parent") && !f.has("allParents") && found.size() > 1) found.resize(1);
        } else if (f.has("allDescendents")) {
            // For example, group A with child B, whose child is C, gives pre-order B, C, which is
            // reversed to C, B.
            descendants(node.get(), found);
            // The host lists the deepest nodes first.
            std::reverse(found.begin(), found.end());
        } else {
            // With no relation flag, only the direct children are listed.
            found = node->children;
        }
        for (Node* n : found) {
            // The -shapes, -noIntermediate and -type filters are applied after gathering, so they
            // never stop a descent.
            if (f.has("shapes") && !n->type->shape) continue;
            if (f.has("noIntermediate") && isIntermediate(n)) continue;
            if (!types.empty()) {
                bool ok = false;
                for (auto& t : types) ok = ok || typeMatches(n, t);
                if (!ok) continue;
            }
            if (!seen.insert(n).second) continue;
            // -fullPath uses the first DAG path only.
            names.push_back(f.has("fullPath") ? scene.fullPathName(scene.pathsTo(n).front()) : n->name);
        }
    }
    result = Value::ofStringArray(names);
    return true;
}

int edgeCount(const MeshData& m)
{
    // Each undirected edge is stored as a (min, max) pair, so an edge shared by two faces is
    // counted once.
    std::set<std::pair<int, int>> edges;
    // faceOffsets gives the start of each face's run inside faceVertices.
    auto offsets = m.faceOffsets();
    for (size_t f = 0; f < m.faceCounts.size(); ++f)
        for (int k = 0; k < m.faceCounts[f]; ++k) {
            // The modulo closes each polygon back to its first vertex. For example, faces {0,1,2}
            // and {0,2,3} give edges {0,1}, {1,2}, {0,2}, {2,3} and {0,3}, which makes 5.
            int a = m.faceVertices[offsets[f] + k], b = m.faceVertices[offsets[f] + (k + 1) % m.faceCounts[f]];
            edges.insert({std::min(a, b), std::max(a, b)});
        }
    return static_cast<int>(edges.size());
}

bool polyEvaluateCommand(const CommandCall& call, Value& result, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"f", "face", 0}, {"v", "vertex", 0}, {"e", "edge", 0}, {"uv", "uvcoord", 0},
                        {"t", "triangle", 0}, {"uvs", "uvSetName", 1}},
                 error))
        return false;
    // Results come out in this fixed order, whatever order the flags were typed in.
    const char* order[] = {"vertex", "edge", "face", "uvcoord", "triangle"};
    std::vector<std::string> wanted;
    for (const char* name : order)
        if (f.has(name)) wanted.push_back(name);
    if (wanted.empty()) {
        error = "polyEvaluate: give what to count: -vertex, -edge, -face, -uvcoord or -triangle";
        return false;
    }
    // totals runs in parallel with wanted: totals[k] is the sum for wanted[k] over every shape of
    // every object.
    std::vector<int> totals(wanted.size(), 0);
    auto names = objectsOrSelection(f.positional());
    if (names.empty()) {
        error = "polyEvaluate: no objects given or selected";
        return false;
    }
    for (auto& name : names) {
        NodePtr node = requireNode(name, error);
        if (!node) return false;
        auto shapes = meshShapes(node.get());
        // Intermediate shapes, such as history inputs, are dropped before counting. An object left
        // with no shapes is reported as non-polygonal.
        shapes.erase(std::remove_if(shapes.begin(), shapes.end(), isIntermediate), shapes.end());
        if (shapes.empty()) {
            error = "polyEvaluate: '" + name + "' is not a polygonal object";
            return false;
        }
        for (Node* s : shapes) {
            const MeshData& m = *s->mesh;
            for (size_t k = 0; k < wanted.size(); ++k) {
                if (wanted[k] == "vertex") totals[k] += static_cast<int>(m.points.size());
                if (wanted[k] == "face") totals[k] += m.faceCount();
                if (wanted[k] == "edge") totals[k] += edgeCount(m);
                // A face with c corners fans into c − 2 triangles: a quad gives 2 and a pentagon
                // gives 3. Faces with fewer than three corners add 0.
                if (wanted[k] == "triangle")
                    for (int c : m.faceCounts) totals[k] += std::max(0, c - 2);
                if (wanted[k] == "uvcoord") {
                    // -uvSetName picks the set for every shape. Otherwise each mesh's own current
                    // set is used.
                    std::string set = f.has("uvSetName") ? flagString(f, "uvSetName") : m.currentUVSet;
                    // uvSet is non-const, hence the cast. A null result means the mesh lacks the
                    // set, and the whole command then fails.
                    auto* uv = const_cast<MeshData&>(m).uvSet(set);
                    if (!uv) {
                        error = "polyEvaluate: '" + s->name + "' has no UV set '" + set + "'";
                        return false;
                    }
                    // Counts the entries in the set's u array.
                    totals[k] += static_cast<int>(uv->u.size());
                }
            }
        }
    }
    // A single requested count is returned as a plain int. Several counts are returned as an int
    // array in the order above.
    result = totals.size() == 1 ? Value::ofInt(totals[0]) : Value::ofIntArray(totals);
    return true;
}

// Mesh points under node (itself and its descendants, every instance below it) in world space.
void worldBox(Node* node, const MMatrix& parentWorld, bool ignoreInvisible, double box[6], bool& any)
{
    // An intermediate node is skipped together with its whole subtree.
    if (isIntermediate(node)) return;
    // With ignoreInvisible, a node whose visibility is off prunes its subtree. Visibility defaults
    // to on when it cannot be read.
    if (ignoreInvisible && !flagOn(node, "visibility", true)) return;
    // Row-vector convention: the local matrix is followed by the parent's world matrix, and points
    // are multiplied on the right.
    MMatrix world = Scene::get().localMatrix(node) * parentWorld;
    if (node->mesh) {
        for (auto& p : node->mesh->points) {
            MPoint w = MPoint(p[0], p[1], p[2]) * world;
            double c[3] = {w.x, w.y, w.z};
            for (int i = 0; i < 3; ++i) {
                // The box holds min x, y, z in slots 0–2 and max x, y, z in slots 3–5.
                box[i] = std::min(box[i], c[i]);
                box[i + 3] = std::max(box[i + 3], c[i]);
            }
            any = true;
        }
    }
    // Children inherit this node's world matrix, so each route down the hierarchy uses its own
    // transforms.
    for (Node* c : node->children) worldBox(c, world, ignoreInvisible, box, any);
}

bool exactWorldBoundingBoxCommand(const CommandCall& call, Value& result, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"ii", "ignoreInvisible", 1}, {"ce", "calculateExactly", 0}}, error)) return false;
    bool ignoreInvisible = false;
    // -ignoreInvisible takes one argument, which must convert to a boolean.
    if (f.has("ignoreInvisible") && !toBool(f.value("ignoreInvisible"), ignoreInvisible)) {
        error = "exactWorldBoundingBox: -ignoreInvisible takes a boolean";
        return false;
    }
    double inf = std::numeric_limits<double>::infinity();
    // The box starts inverted, so the first point sets both the minimum and the maximum.
    double box[6] = {inf, inf, inf, -inf, -inf, -inf};
    bool any = false;
    auto names = objectsOrSelection(f.positional());
    if (names.empty()) {
        error = "exactWorldBoundingBox: no objects given or selected";
        return false;
    }
    Scene& scene = Scene::get();
    for (auto& name : names) {
        NodePtr node = requireNode(name, error);
        if (!node) return false;
        if (!node->isDag()) {
            error = "exactWorldBoundingBox: '" + name + "' is not a DAG object";
            return false;
        }
        // Each instance path is boxed separately. pop_back drops the node itself so that
        // worldMatrix yields its parent's world, and worldBox then applies the node's own local
        // matrix.
        for (auto& path : scene.pathsTo(node.get())) {
            path.pop_back();
            worldBox(node.get(), scene.worldMatrix(path), ignoreInvisible, box, any);
        }
    }
    // If no mesh point was found, the result is six zeros rather than infinities.
    if (!any)
        for (double& d : box) d = 0;
    result = Value::ofFloatArray({box, box + 6});
    return true;
}

bool xformCommand(const CommandCall& call, Value& result, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"q", "query", 0},          {"ws", "worldSpace", 0},  {"os", "objectSpace", 0},
                        {"t", "translation", 3},    {"ro", "rotation", 3},    {"s", "scale", 3},
                        {"m", "matrix", 16},        {"rp", "rotatePivot", 3}, {"sp", "scalePivot", 3},
                        {"a", "absolute", 0},       {"r", "relative", 0},     {"roo", "rotateOrder", 1}},
                 error))
        return false;
    Scene& scene = Scene::get();
    bool query = f.has("query");
    std::vector<Value> objects = f.positional();
    std::vector<double> given;
    // Values of -translation, -rotation and -scale are gathered into one list in that order. An
    // edit uses only the first three.
    for (const char* flag : {"translation", "rotation", "scale"})
        for (auto& v : f.values(flag)) {
            double d;
            if (!toNumber(v, d)) {
                error = "xform: '" + v.asString() + "' is not a number";
                return false;
            }
            given.push_back(d);
        }
    auto names = objectsOrSelection(objects);
    if (names.empty()) {
        error = "xform: no objects given or selected";
        return false;
    }
    // Only the first object is queried or edited; any further names are ignored.
    NodePtr node = requireNode(names[0], error);
    if (!node) return false;
    Node* t = transformOf(node.get());
    if (!t) {
        error = "xform: '" + names[0] + "' is not a transform";
        return false;
    }
    // Only the first DAG path is used, so for an instanced transform the world values come from
    // one instance.
    auto path = scene.pathsTo(t).front();
    MMatrix world = scene.worldMatrix(path);
    auto parentPath = path;
    parentPath.pop_back();
    // Removing the last path element gives the parent's world matrix, which is needed to convert a
    // world-space translation back to local space.
    MMatrix parentWorld = scene.worldMatrix(parentPath);
    bool ws = f.has("worldSpace");
    int order = 0;
    std::vector<double> ro;
    // rotateOrder defaults to 0 when it is unreadable, and it is clamped to 0–5 before use as an
    // MEulerRotation order.
    if (scene.getNumbers(t, "rotateOrder", ro) && !ro.empty()) order = static_cast<int>(ro[0]);
    if (query) {
        std::vector<double> out;
        if (f.has("matrix")) {
            // The matrix is written out row by row as 16 values.
            MMatrix m = ws ? world : scene.localMatrix(t);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) out.push_back(m.matrix[r][c]);
        } else if (f.has("translation")) {
            // Under the row-vector convention the world translation sits in the fourth row.
            if (ws)
                out = {world.matrix[3][0], world.matrix[3][1], world.matrix[3][2]};
            else
                scene.getNumbers(t, "translate", out);
        } else if (f.has("rotation")) {
            if (ws) {
                // The rotation part of the world matrix, scale divided out of each row.
                MMatrix m = world;
                // Dividing each row by its length removes scale. For example, a row of (2, 0, 0)
                // becomes (1, 0, 0). A zero-length row is left unchanged to avoid dividing by
                // zero.
                for (int r = 0; r < 3; ++r) {
                    double len = std::sqrt(m.matrix[r][0] * m.matrix[r][0] + m.matrix[r][1] * m.matrix[r][1] +
                                           m.matrix[r][2] * m.matrix[r][2]);
                    if (len > 0)
                        for (int c = 0; c < 3; ++c) m.matrix[r][c] /= len;
                }
                MEulerRotation e =
                    MEulerRotation::decompose(m, static_cast<MEulerRotation::RotationOrder>(std::clamp(order, 0, 5)));
                out = {e.x, e.y, e.z};
            } else {
                scene.getNumbers(t, "rotate", out);
            }
            // Both branches yield radians, and the result is reported in degrees.
            for (double& d : out) d *= 180.0 / M_PI;
        } else if (f.has("scale")) {
            // World scale is taken from row lengths, so a negative (mirrored) scale comes out
            // positive.
            if (ws)
                for (int r = 0; r < 3; ++r)
                    out.push_back(std::sqrt(world.matrix[r][0] * world.matrix[r][0] +
                                            world.matrix[r][1] * world.matrix[r][1] +
                                            world.matrix[r][2] * world.matrix[r][2]));
            else
                scene.getNumbers(t, "scale", out);
        } else if (f.has("rotatePivot") || f.has("scalePivot")) {
            // If both pivot flags are given, rotatePivot wins.
            scene.getNumbers(t, f.has("rotatePivot") ? "rotatePivot" : "scalePivot", out);
            // The pivot is moved into world space only when exactly three values were read.
            if (ws && out.size() == 3) {
                MPoint p = MPoint(out[0], out[1], out[2]) * world;
                out = {p.x, p.y, p.z};
            }
        } else {
            error = "xform: give what to query: -translation, -rotation, -scale, -matrix, -rotatePivot or -scalePivot";
            return false;
        }
        result = Value::ofFloatArray(out);
        return true;
    }
    // Edit: values after -translation, -rotation or -scale (three each).
    const char* flag = f.has("translation") ? "translate" : f.has("rotation") ? "rotate" : f.has("scale") ? "scale" : nullptr;
    if (!flag || given.size() < 3) {
        error = "xform: give three values with -translation, -rotation or -scale";
        return false;
    }
    // Extra values beyond three are ignored. For example, "-t 1 2 3 -ro 0 90 0" sets only the
    // translation.
    std::vector<double> v(given.begin(), given.begin() + 3);
    if (std::string(flag) == "rotate")
        for (double& d : v) d *= M_PI / 180.0;
    if (std::string(flag) == "translate" && ws) {
        // Only translation is converted from world into parent space. Rotation and scale are set
        // as given even with -worldSpace.
        MPoint p = MPoint(v[0], v[1], v[2]) * parentWorld.inverse();
        v = {p.x, p.y, p.z};
    }
    if (f.has("relative")) {
        std::vector<double> now;
        scene.getNumbers(t, flag, now);
        // Relative scale multiplies, while translation and rotation add. For example, a translate
        // of (1, 2, 3) with relative (1, 0, 0) becomes (2, 2, 3).
        for (size_t i = 0; i < 3 && i < now.size(); ++i) v[i] = std::string(flag) == "scale" ? now[i] * v[i] : now[i] + v[i];
    }
    scene.setNumbers(t, flag, v);
    return true;
}

}  // namespace

// Binds each command name to its handler, making these commands callable by name.
void registerQueryCommands()
{
    mel::registerCommand("ls", lsCommand);
    mel::registerCommand("listRelatives", listRelativesCommand);
    mel::registerCommand("polyEvaluate", polyEvaluateCommand);
    mel::registerCommand("exactWorldBoundingBox", exactWorldBoundingBoxCommand);
    mel::registerCommand("xform", xformCommand);
}

}  // namespace kivhost::commands
