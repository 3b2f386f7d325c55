// Scene commands: files, node creation, primitives, transforms, parenting, sets, lights,
// cameras, time, selection, listing, deletion and plug-ins.
#include "commands/command_util.h"

#include <maya/MTime.h>
#include "core/plugins.h"
#include "import/import.h"

#include <maya/MStringArray.h>

#include <cmath>
#include <iostream>
#include <map>
#include <sstream>

namespace kivhost::commands {

namespace {

// Multiplier from degrees to radians: commands take angles in degrees and store them in radians,
// so 90 * kDegrees gives about 1.5708.
constexpr double kDegrees = M_PI / 180.0;

using Fn = mel::CommandFn;

// Every command in this file enters the MEL command table through this helper, which keeps
// registerSceneCommands a flat list of name and function pairs.
void add(const char* name, Fn fn) { mel::registerCommand(name, std::move(fn)); }

// Counter for the made-up names of the primitives' creation nodes ("polyCube1" ...).
std::string historyName(const std::string& base)
{
    // One counter per base name, kept for the life of the process and reachable only here, so it
    // is never reset. The first polyCube gives "polyCube1" and the second "polyCube2", independent
    // of the polyPlane count.
    static std::map<std::string, int> counters;
    // operator[] inserts 0 for a new base and the pre-increment makes the first suffix 1 rather
    // than 0.
    return base + std::to_string(++counters[base]);
}

// createNode TYPE [-n name] [-p parent] [-ss] creates one node of the given type, optionally under
// an existing parent, and returns the name it ends up with.
bool createNodeCommand(const CommandCall& call, Value& result, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"n", "name", 1}, {"p", "parent", 1}, {"ss", "skipSelect", 0}, {"s", "shared", 0}}, error))
        return false;
    // The only positional argument is the node type; giving none or more than one is an error and
    // nothing is ignored.
    if (f.positional().size() != 1) {
        error = "createNode: give exactly one node type";
        return false;
    }
    // The parent is resolved before anything is created, so a bad parent name fails with no new
    // node left behind.
    Node* parent = nullptr;
    if (f.has("parent")) {
        NodePtr p = requireNode(flagString(f, "parent"), error);
        if (!p) return false;
        parent = p.get();
    }
    // The result is read from n->name after creation, so it reports the name the scene settled on
    // rather than the one requested.
    NodePtr n = Scene::get().createNode(f.positional()[0].asString(), flagString(f, "name"), parent, error);
    if (!n) return false;
    // Unless -skipSelect is given, the new node replaces the whole active selection.
    if (!f.has("skipSelect")) {
        Scene::get().activeSelection().clear();
        Scene::get().activeSelection().add(MObject(n));
    }
    result = Value::ofString(n->name);
    return true;
}

// Finishes a primitive: names, shading, selection, result [transform, creation node].
bool finishPrimitive(NodePtr shape, const char* history, Value& result)
{
    // The shape's first parent is taken as its transform; callers pass shapes from createMesh. The
    // transform, not the shape, is what gets selected and named first in the result.
    Node* t = shape->parents[0];
    Scene::get().activeSelection().clear();
    // Scene::shared turns the raw parent pointer back into a NodePtr so that an MObject can wrap
    // it.
    Scene::get().activeSelection().add(MObject(Scene::get().shared(t)));
    // The second string comes only from historyName; no node is created under that name here.
    result = Value::ofStringArray({t->name, historyName(history)});
    return true;
}

// polyPlane builds a flat grid at y = 0, centred on the origin, w wide along x and h deep along z,
// made of nx by ny quads.
bool polyPlaneCommand(const CommandCall& call, Value& result, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"n", "name", 1}, {"w", "width", 1}, {"h", "height", 1}, {"sx", "subdivisionsX", 1},
                        {"sy", "subdivisionsY", 1}, {"ch", "constructionHistory", 1}, {"cuv", "createUVs", 1}},
                 error))
        return false;
    // Defaults for flags that are not given: a 1 by 1 plane with 10 by 10 subdivisions.
    double w = 1, h = 1, sx = 10, sy = 10;
    if (!flagNumber(f, "width", "polyPlane", w, error) || !flagNumber(f, "height", "polyPlane", h, error) ||
        !flagNumber(f, "subdivisionsX", "polyPlane", sx, error) || !flagNumber(f, "subdivisionsY", "polyPlane", sy, error))
        return false;
    // The 1000 cap bounds the grid at 1001 * 1001 points. Because sx and sy are at least 1, the
    // divisions by nx and ny below never divide by zero.
    if (!(w > 0) || !(h > 0) || !(sx >= 1 && sx <= 1000) || !(sy >= 1 && sy <= 1000)) {  // NaN fails too
        error = "polyPlane: width and height must be positive and subdivisions between 1 and 1000";
        return false;
    }
    // The cast truncates, so -sx 2.9 gives 2 columns.
    int nx = static_cast<int>(sx), ny = static_cast<int>(sy);
    MeshData m;
    // A single UV set "map1" is filled in step with the points, so UV k belongs to point k.
    MeshData::UVSet uv{"map1", {}, {}, {}};
    // Rows run from +z to -z, columns from -x to +x; faces wind counter-clockwise seen from +y.
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            // Point (i, j) runs from x = -w/2 to +w/2 and from z = +h/2 to -h/2. For example, w =
            // 2, nx = 4 and i = 1 give x = -1 + 0.5 = -0.5.
            m.points.push_back({-w / 2 + w * i / nx, 0.0, h / 2 - h * j / ny});
            // u = i/nx and v = j/ny, so v is 0 on the +z row and 1 on the -z row.
            uv.u.push_back(static_cast<float>(static_cast<double>(i) / nx));
            uv.v.push_back(static_cast<float>(static_cast<double>(j) / ny));
            // One upward normal per point, shared by every quad that touches it.
            m.normals.push_back({0, 1, 0});
        }
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            // a is the index of quad (i, j)'s first corner in the row-major grid. With nx = 2 a
            // row holds 3 points, so quad (0, 0) gives a = 0 and corners 0, 1, 4, 3.
            int a = j * (nx + 1) + i;
            // The corners are this point, the next column, the next column in the next row, then
            // the next row, which gives the counter-clockwise order from +y.
            int corners[4] = {a, a + 1, a + nx + 2, a + nx + 1};
            m.faceCounts.push_back(4);
            for (int c : corners) {
                m.faceVertices.push_back(c);
                // Point, normal and UV ids are the same number because each grid point has exactly
                // one of each.
                m.normalIds.push_back(c);
                uv.uvIds.push_back(c);
            }
        }
    m.uvSets.push_back(uv);
    m.currentUVSet = "map1";
    // Without -name the default comes from uniqueName("pPlane1"). The name is the one passed to
    // createMesh, and a null result from createMesh is reported as an invalid name.
    std::string name = f.has("name") ? flagString(f, "name") : Scene::get().uniqueName("pPlane1");
    NodePtr shape = Scene::get().createMesh(name, std::move(m));
    if (!shape) {
        error = "polyPlane: invalid name '" + name + "'";
        return false;
    }
    return finishPrimitive(shape, "polyPlane", result);
}

// polyCube builds a box centred on the origin from 8 shared points and 6 quads, with width along
// x, height along y and depth along z.
bool polyCubeCommand(const CommandCall& call, Value& result, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"n", "name", 1}, {"w", "width", 1}, {"h", "height", 1}, {"d", "depth", 1},
                        {"ch", "constructionHistory", 1}, {"cuv", "createUVs", 1}},
                 error))
        return false;
    double w = 1, h = 1, d = 1;
    if (!flagNumber(f, "width", "polyCube", w, error) || !flagNumber(f, "height", "polyCube", h, error) ||
        !flagNumber(f, "depth", "polyCube", d, error))
        return false;
    // The negated comparisons reject NaN as well as zero and negative sizes; no upper bound is
    // needed since the cube has no subdivisions.
    if (!(w > 0) || !(h > 0) || !(d > 0)) {
        error = "polyCube: width, height and depth must be positive";
        return false;
    }
    MeshData m;
    double x = w / 2, y = h / 2, z = d / 2;
    // Points come in (-x, +x) pairs: bottom front, top front, top back, then bottom back.
    m.points = {{-x, -y, z}, {x, -y, z}, {-x, y, z}, {x, y, z}, {-x, y, -z}, {x, y, -z}, {-x, -y, -z}, {x, -y, -z}};
    // Face k pairs with normals[k]. Face 0, {0,1,3,2}, uses the four points at +z, hence (0,0,1);
    // face 4, {1,7,5,3}, uses the four points at +x, hence (1,0,0).
    int faces[6][4] = {{0, 1, 3, 2}, {2, 3, 5, 4}, {4, 5, 7, 6}, {6, 7, 1, 0}, {1, 7, 5, 3}, {6, 0, 2, 4}};
    float normals[6][3] = {{0, 0, 1}, {0, 1, 0}, {0, 0, -1}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
    // Per-corner indices into the 14 UVs below, separate from point indices, so one point can
    // carry different UVs on different faces.
    int uvIds[6][4] = {{0, 1, 3, 2}, {2, 3, 5, 4}, {4, 5, 7, 6}, {6, 7, 9, 8}, {1, 10, 11, 3}, {12, 0, 2, 13}};
    MeshData::UVSet uv{"map1",
                       {0.375f, 0.625f, 0.375f, 0.625f, 0.375f, 0.625f, 0.375f, 0.625f, 0.375f, 0.625f, 0.875f, 0.875f,
                        0.125f, 0.125f},
                       {0, 0, 0.25f, 0.25f, 0.5f, 0.5f, 0.75f, 0.75f, 1, 1, 0, 0.25f, 0, 0.25f},
                       {}};
    // Hard edges: every corner has its face's own normal, 24 in all.
    for (int face = 0; face < 6; ++face) {
        m.faceCounts.push_back(4);
        for (int k = 0; k < 4; ++k) {
            m.faceVertices.push_back(faces[face][k]);
            // Each id points at the normal pushed on the next line, so ids run 0 to 23 in corner
            // order and no normal is shared between faces.
            m.normalIds.push_back(static_cast<int>(m.normals.size()));
            m.normals.push_back({normals[face][0], normals[face][1], normals[face][2]});
            uv.uvIds.push_back(uvIds[face][k]);
        }
    }
    m.uvSets.push_back(uv);
    m.currentUVSet = "map1";
    // Without -name the default comes from uniqueName("pCube1"); the naming and error path is the
    // same as in polyPlane.
    std::string name = f.has("name") ? flagString(f, "name") : Scene::get().uniqueName("pCube1");
    NodePtr shape = Scene::get().createMesh(name, std::move(m));
    if (!shape) {
        error = "polyCube: invalid name '" + name + "'";
        return false;
    }
    return finishPrimitive(shape, "polyCube", result);
}

// move / rotate / scale: three values, absolute unless -r, on the named objects or the selection.
Fn transformCommand(const char* command, const char* attr, double factor)
{
    // One closure per command. attr is the attribute written, and factor scales the typed values:
    // kDegrees for rotate, 1 for move and scale.
    return [command, attr, factor](const CommandCall& call, Value&, std::string& error) {
        ParsedFlags f;
        if (!f.parse(call, {{"a", "absolute", 0}, {"r", "relative", 0}, {"ws", "worldSpace", 0}, {"os", "objectSpace", 0}},
                     error))
            return false;
        auto& pos = f.positional();
        // The first three positional values are the amounts; any after them name the objects.
        if (pos.size() < 3) {
            error = std::string(command) + ": give three values";
            return false;
        }
        double v[3];
        for (int i = 0; i < 3; ++i)
            if (!toNumber(pos[i], v[i])) {
                error = std::string(command) + ": '" + pos[i].asString() + "' is not a number";
                return false;
            }
        // The names after the three values choose the targets, and objectsOrSelection supplies the
        // fallback when there are none.
        std::vector<Value> rest(pos.begin() + 3, pos.end());
        auto names = objectsOrSelection(rest);
        if (names.empty()) {
            error = std::string(command) + ": nothing to act on (no objects given or selected)";
            return false;
        }
        // Every target is checked before any is changed, so one bad name leaves all objects
        // untouched.
        std::vector<Node*> targets;
        for (auto& name : names) {
            // A dot marks a component or attribute path, such as "pCube1.f[0]". It is rejected
            // rather than acting on the whole object.
            if (name.find('.') != std::string::npos) {
                error = std::string(command) + ": components cannot be transformed: " + name;
                return false;
            }
            NodePtr n = requireNode(name, error);
            if (!n) return false;
            Node* t = transformOf(n.get());
            if (!t) {
                error = std::string(command) + ": '" + name + "' is not a transform";
                return false;
            }
            targets.push_back(t);
        }
        for (Node* t : targets) {
            std::vector<double> now = {0, 0, 0};
            // Only relative mode reads the current values; in absolute mode the zeros are never
            // used.
            if (f.has("relative")) Scene::get().getNumbers(t, attr, now);
            bool scale = std::string(attr) == "scale";
            std::vector<double> next(3);
            for (int i = 0; i < 3; ++i)
                next[i] = f.has("relative") ? (scale ? now[i] * v[i] : now[i] + v[i] * factor) : v[i] * factor;
            Scene::get().setNumbers(t, attr, next);
        }
        return true;
    };
}

// parent A B ... P puts every listed object under the last one; with -world the parent is null and
// every name is a child. The result lists the moved children.
bool parentCommand(const CommandCall& call, Value& result, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"w", "world", 0}, {"r", "relative", 0}, {"add", "addObject", 0}, {"s", "shape", 0}}, error))
        return false;
    auto names = objectsOrSelection(f.positional());
    // -world needs one object; otherwise at least one child plus the parent is needed.
    if (names.size() < (f.has("world") ? 1u : 2u)) {
        error = "parent: give the objects and then the new parent";
        return false;
    }
    Node* newParent = nullptr;
    if (!f.has("world")) {
        NodePtr p = requireNode(names.back(), error);
        if (!p) return false;
        newParent = p.get();
        names.pop_back();
    }
    std::vector<std::string> done;
    for (auto& name : names) {
        NodePtr c = requireNode(name, error);
        if (!c) return false;
        // Children are reparented in order, so a failure partway leaves the earlier ones already
        // moved. -addObject is passed straight to reparent.
        if (!Scene::get().reparent(c.get(), newParent, f.has("addObject"), error)) {
            error = "parent: " + error;
            return false;
        }
        // The name is read after reparenting, so it is the one the node has at that point.
        done.push_back(c->name);
    }
    result = Value::ofStringArray(done);
    return true;
}

// Adds the named objects or faces to a set (a shading engine takes the faces from others).
bool addToSet(Node* set, const std::vector<std::string>& names, std::string& error)
{
    // Each name is parsed into selection items. An item carrying a component must be polygon
    // faces; a whole-object item leaves faces empty.
    Scene& scene = Scene::get();
    for (auto& name : names) {
        std::vector<MSelectionList::Item> items;
        if (!parseSelection(name, items, error)) return false;
        for (auto& item : items) {
            Node* n = nodeOf(item.node);
            std::vector<int> faces;
            // The dynamic_cast yields null for an item with no component data, which marks it as a
            // whole object.
            if (auto* c = dynamic_cast<Component*>(item.component.kivData().get())) {
                if (c->type != MFn::kMeshPolygonComponent) {
                    error = "sets: only faces can be members: " + name;
                    return false;
                }
                faces = c->indices;
            }
            // For a whole object, meshShapes collects the mesh shapes under it; for a face
            // selection the item's node is itself the shape.
            std::vector<Node*> shapes = faces.empty() ? meshShapes(n) : std::vector<Node*>{n};
            // Plain object sets store the item directly with -1 and its face list, and need no
            // geometry. Only shading engines go on to look for shapes.
            if (!set->hasFn(MFn::kShadingEngine)) {
                set->members.push_back({n, -1, faces});
                continue;
            }
            if (shapes.empty()) {
                error = "sets: '" + name + "' has no geometry to shade";
                return false;
            }
            // Each shape found is given to Scene::assign rather than being appended to members
            // here. A later failing name leaves the earlier ones already added.
            for (Node* s : shapes) scene.assign(set, s, faces);
        }
    }
    return true;
}

// Three modes are tried in order: -query, then -edit, else creating a new set.
bool setsCommand(const CommandCall& call, Value& result, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"r", "renderable", 1}, {"nss", "noSurfaceShader", 1}, {"em", "empty", 0}, {"n", "name", 1},
                        {"e", "edit", 0}, {"fe", "forceElement", 1}, {"add", "addElement", 1}, {"q", "query", 0}},
                 error))
        return false;
    Scene& scene = Scene::get();
    if (f.has("query")) {
        // sets -q SET: the member objects; sets -q -renderable SET: whether it is a shading group.
        if (f.positional().size() != 1) {
            error = "sets: give one set to query";
            return false;
        }
        NodePtr set = requireNode(f.positional()[0].asString(), error);
        if (!set) return false;
        if (!set->hasFn(MFn::kSet)) {
            error = "sets: '" + set->name + "' is not a set";
            return false;
        }
        if (f.has("renderable")) {
            // Answers 1 for a shading engine and 0 for a plain set; the value given with
            // -renderable is not read in query mode.
            result = Value::ofInt(set->hasFn(MFn::kShadingEngine) ? 1 : 0);
            return true;
        }
        std::vector<std::string> names;
        // Members with a null node are skipped. Face lists are not reported, so a set holding
        // faces of one shape twice lists that shape's name twice.
        for (const SetMember& m : set->members)
            if (m.node) names.push_back(m.node->name);
        result = Value::ofStringArray(names);
        return true;
    }
    if (f.has("edit")) {
        // If both flags are given -forceElement wins; both lead to the same addToSet call.
        std::string setName = f.has("forceElement") ? flagString(f, "forceElement") : flagString(f, "addElement");
        if (setName.empty()) {
            error = "sets: -edit needs -forceElement or -addElement";
            return false;
        }
        NodePtr set = requireNode(setName, error);
        if (!set) return false;
        if (!set->hasFn(MFn::kSet)) {
            error = "sets: '" + setName + "' is not a set";
            return false;
        }
        return addToSet(set.get(), objectsOrSelection(f.positional()), error);
    }
    // A new set is a shadingEngine when -renderable is true and an objectSet otherwise; it is
    // created with no parent.
    bool renderable = false;
    if (f.has("renderable") && !toBool(f.value("renderable"), renderable)) {
        error = "sets: -renderable takes true or false";
        return false;
    }
    NodePtr set = scene.createNode(renderable ? "shadingEngine" : "objectSet",
                                   f.has("name") ? flagString(f, "name") : (renderable ? "set1" : "set1"), nullptr, error);
    if (!set) return false;
    // -empty skips adding members. If adding fails the new set is deleted, so a bad member name
    // leaves no half-filled set.
    if (!f.has("empty") && !addToSet(set.get(), objectsOrSelection(f.positional()), error)) {
        scene.deleteNode(set.get());
        return false;
    }
    result = Value::ofString(set->name);
    return true;
}

// One closure per light type. spotLight also accepts cone, penumbra and dropoff flags; the other
// types reject them at parse time.
Fn lightCommand(const char* type)
{
    return [type](const CommandCall& call, Value& result, std::string& error) {
        std::string t = type;
        // -rgb, -position and -rotation each take three values.
        std::vector<FlagSpec> table{{"n", "name", 1}, {"i", "intensity", 1}, {"rgb", "rgb", 3},
                                    {"pos", "position", 3}, {"rot", "rotation", 3}};
        if (t == "spotLight") {
            table.push_back({"ca", "coneAngle", 1});
            table.push_back({"p", "penumbra", 1});
            table.push_back({"dro", "dropOff", 1});
        }
        ParsedFlags f;
        if (!f.parse(call, table, error)) return false;
        std::vector<double> rgb, pos, rot;
        // Defaults: intensity 1, cone 40 degrees, penumbra 0 degrees and dropoff 0.
        double intensity = 1, cone = 40, penumbra = 0, dropoff = 0;
        if (!flagNumber(f, "intensity", type, intensity, error) || !flagNumbers(f, "rgb", type, rgb, error) ||
            !flagNumbers(f, "position", type, pos, error) || !flagNumbers(f, "rotation", type, rot, error))
            return false;
        if (t == "spotLight" && (!flagNumber(f, "coneAngle", type, cone, error) ||
                                 !flagNumber(f, "penumbra", type, penumbra, error) ||
                                 !flagNumber(f, "dropOff", type, dropoff, error)))
            return false;
        Scene& scene = Scene::get();
        // The name given is for the transform; without -name it defaults to the type plus "1",
        // made unique.
        std::string name = f.has("name") ? flagString(f, "name") : scene.uniqueName(t + "1");
        NodePtr transform = scene.createTransform(name);
        if (!transform) {
            error = std::string(type) + ": invalid name '" + name + "'";
            return false;
        }
        std::string shapeName = transform->name;
        // "Shape" is inserted before any trailing digits of the transform's actual name:
        // "spotLight12" becomes "spotLightShape12" and "key" becomes "keyShape". The unsigned char
        // cast keeps isdigit defined for bytes above 127.
        size_t digits = shapeName.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(shapeName[digits - 1]))) --digits;
        shapeName = shapeName.substr(0, digits) + "Shape" + shapeName.substr(digits);
        NodePtr shape = scene.createNode(t, shapeName, transform.get(), error);
        if (!shape) return false;
        // Intensity is always written. Color and placement are written only when given, and
        // rotation is converted from degrees to radians.
        scene.setNumbers(shape.get(), "intensity", {intensity});
        if (!rgb.empty()) scene.setNumbers(shape.get(), "color", rgb);
        if (!pos.empty()) scene.setNumbers(transform.get(), "translate", pos);
        if (!rot.empty()) scene.setNumbers(transform.get(), "rotate", {rot[0] * kDegrees, rot[1] * kDegrees, rot[2] * kDegrees});
        if (t == "spotLight") {
            // Cone and penumbra are stored in radians; dropoff is stored as typed.
            scene.setNumbers(shape.get(), "coneAngle", {cone * kDegrees});
            scene.setNumbers(shape.get(), "penumbraAngle", {penumbra * kDegrees});
            scene.setNumbers(shape.get(), "dropoff", {dropoff});
        }
        scene.activeSelection().clear();
        // The transform is selected, but the result is the shape's name.
        scene.activeSelection().add(MObject(transform));
        result = Value::ofString(shape->name);
        return true;
    };
}

// camera creates a shape under a transform through createCamera and always writes the lens and
// clipping values. Placement is written only when given. The result is [transform, shape], and the
// selection is left unchanged.
bool cameraCommand(const CommandCall& call, Value& result, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"n", "name", 1}, {"p", "position", 3}, {"rot", "rotation", 3}, {"fl", "focalLength", 1},
                        {"ncp", "nearClipPlane", 1}, {"fcp", "farClipPlane", 1}, {"o", "orthographic", 1}},
                 error))
        return false;
    std::vector<double> pos, rot;
    double focal = 35, nearClip = 0.1, farClip = 10000;
    bool ortho = false;
    if (!flagNumbers(f, "position", "camera", pos, error) || !flagNumbers(f, "rotation", "camera", rot, error) ||
        !flagNumber(f, "focalLength", "camera", focal, error) || !flagNumber(f, "nearClipPlane", "camera", nearClip, error) ||
        !flagNumber(f, "farClipPlane", "camera", farClip, error))
        return false;
    if (f.has("orthographic") && !toBool(f.value("orthographic"), ortho)) {
        error = "camera: -orthographic takes true or false";
        return false;
    }
    // For example, near 0.1 with far 0.1 is rejected because far must be strictly above near.
    if (focal <= 0 || nearClip <= 0 || farClip <= nearClip) {
        error = "camera: the focal length and clipping planes must be positive and near below far";
        return false;
    }
    Scene& scene = Scene::get();
    std::string name = f.has("name") ? flagString(f, "name") : scene.uniqueName("camera1");
    NodePtr shape = scene.createCamera(name);
    if (!shape) {
        error = "camera: invalid name '" + name + "'";
        return false;
    }
    Node* t = shape->parents[0];
    if (!pos.empty()) scene.setNumbers(t, "translate", pos);
    if (!rot.empty()) scene.setNumbers(t, "rotate", {rot[0] * kDegrees, rot[1] * kDegrees, rot[2] * kDegrees});
    scene.setNumbers(shape.get(), "focalLength", {focal});
    scene.setNumbers(shape.get(), "nearClipPlane", {nearClip});
    scene.setNumbers(shape.get(), "farClipPlane", {farClip});
    // The orthographic state is stored as the number 1.0 or 0.0.
    scene.setNumbers(shape.get(), "orthographic", {ortho ? 1.0 : 0.0});
    result = Value::ofStringArray({t->name, shape->name});
    return true;
}

// setKeyframe first gathers scalar plugs, then sets one key per plug per time and returns the
// count of keys set.
bool setKeyframeCommand(const CommandCall& call, Value& result, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"t", "time", 1}, {"v", "value", 1}, {"at", "attribute", 1}}, error)) return false;
    Scene& scene = Scene::get();
    std::vector<double> times;
    // -time may be repeated, and each occurrence k is read separately.
    for (int k = 0; k < f.count("time"); ++k) {
        double t;
        if (!toNumber(f.value("time", 0, k), t)) {
            error = "setKeyframe: invalid time '" + f.value("time", 0, k).asString() + "'";
            return false;
        }
        times.push_back(t);
    }
    // With no -time the key goes on the current frame.
    if (times.empty()) times.push_back(scene.currentFrame());
    bool hasValue = f.has("value");
    double value = 0;
    if (hasValue && !toNumber(f.value("value"), value)) {
        error = "setKeyframe: invalid value '" + f.value("value").asString() + "'";
        return false;
    }
    std::vector<MPlug> plugs;
    for (auto& name : objectsOrSelection(f.positional())) {
        std::vector<std::string> attrs;
        // The attribute list is rebuilt from -attribute for each name; a "node.attr" name replaces
        // it with its own attribute.
        for (int k = 0; k < f.count("attribute"); ++k) attrs.push_back(f.value("attribute", 0, k).asString());
        std::string nodeName = name;
        if (name.find('.') != std::string::npos) {
            // The split is at the first dot: "pCube1.translateX" gives node "pCube1" and attribute
            // "translateX".
            attrs = {name.substr(name.find('.') + 1)};
            nodeName = name.substr(0, name.find('.'));
        }
        NodePtr n = requireNode(nodeName, error);
        if (!n) return false;
        if (attrs.empty()) {
            // With no attribute named, these four are keyed, skipping any the node lacks.
            for (auto* a : {"translate", "rotate", "scale", "visibility"})
                if (n->findAttribute(a)) attrs.push_back(a);
        }
        for (auto& a : attrs) {
            MPlug plug;
            if (!scene.plugOnNode(n, a, plug, error)) {
                error = "setKeyframe: " + error;
                return false;
            }
            Attribute* attr = plugAttribute(plug);
            // Compound plugs expand to their children, so translate keys its three channels
            // separately. If translate, rotate and scale each have three children, one transform
            // keyed at -t 1 -t 10 gives 10 plugs and 20 keys.
            if (attr->isCompound()) {
                for (unsigned c = 0; c < plug.numChildren(); ++c) plugs.push_back(plug.child(c));
            } else if (attr->kind == Attribute::Kind::Numeric && attr->valueCount() == 1) {
                plugs.push_back(plug);
            } else {
                error = "setKeyframe: '" + n->name + "." + a + "' cannot be keyed";
                return false;
            }
        }
    }
    if (plugs.empty()) {
        error = "setKeyframe: nothing to key (no objects given or selected)";
        return false;
    }
    int keys = 0;
    for (auto& plug : plugs) {
        // -value is taken in UI units and scaled per plug by uiToInternalFactor. Without it, each
        // plug keys its own evaluated value, using the first number or 0 when none.
        double v = value * uiToInternalFactor(plugAttribute(plug));
        if (!hasValue) {
            kivhost::Value now;
            evaluatePlug(plug, now);
            v = now.numbers.empty() ? 0.0 : now.numbers[0];
        }
        for (double t : times) {
            scene.setKey(plugNode(plug), plugPath(plug), t, v);
            ++keys;
        }
    }
    result = Value::ofInt(keys);
    return true;
}

// playbackOptions queries the start or end of the range with -q, or otherwise sets the range.
bool playbackOptionsCommand(const CommandCall& call, Value& result, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"min", "minTime", 1}, {"max", "maxTime", 1}, {"ast", "animationStartTime", 1},
                        {"aet", "animationEndTime", 1}, {"q", "query", 0}},
                 error))
        return false;
    Scene& scene = Scene::get();
    if (f.has("query")) {
        // In a query, -min or -animationStartTime picks the start; if both ends are asked for, the
        // start wins.
        if (f.has("minTime") || f.has("animationStartTime")) {
            result = Value::ofFloat(scene.minFrame());
        } else if (f.has("maxTime") || f.has("animationEndTime")) {
            result = Value::ofFloat(scene.maxFrame());
        } else {
            error = "playbackOptions: query -min or -max";
            return false;
        }
        return true;
    }
    // The range starts from the current values, so a lone flag keeps the other end. With 1..120,
    // -min 10 gives 10..120, while -min 200 alone fails because 120 < 200.
    double lo = scene.minFrame(), hi = scene.maxFrame();
    if (!flagNumber(f, "minTime", "playbackOptions", lo, error) || !flagNumber(f, "maxTime", "playbackOptions", hi, error))
        return false;
    if (hi < lo) {
        error = "playbackOptions: the end of the range is before its start";
        return false;
    }
    scene.setRange(lo, hi);
    return true;
}

// currentTime -q returns the frame. Otherwise exactly one numeric value sets the frame and is
// echoed back.
bool currentTimeCommand(const CommandCall& call, Value& result, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"q", "query", 0}, {"e", "edit", 0}, {"u", "update", 1}}, error)) return false;
    Scene& scene = Scene::get();
    if (f.has("query")) {
        result = Value::ofFloat(scene.currentFrame());
        return true;
    }
    double t;
    // Short-circuit evaluation means toNumber only runs once exactly one value is known to be
    // present.
    if (f.positional().size() != 1 || !toNumber(f.positional()[0], t)) {
        error = "currentTime: give one time";
        return false;
    }
    scene.setCurrentFrame(t);
    result = Value::ofFloat(t);
    return true;
}

// The unit of the scene's frame numbers (playback range, current time, keys), as the host's
// time setting: "film" (24 per second, the default), "ntsc" (30), "pal" (25) and the others.
// Changing it keeps the frame numbers and reads them in the new unit.
bool currentUnitCommand(const CommandCall& call, Value& result, std::string& error)
{
    // Command-level names mapped to MTime units; both the query and the set paths scan this table
    // linearly.
    static const std::pair<const char*, MTime::Unit> kUnits[] = {
        {"game", MTime::kGames},      {"film", MTime::kFilm},         {"pal", MTime::kPALFrame},
        {"ntsc", MTime::kNTSCFrame},  {"show", MTime::kShowScan},     {"palf", MTime::kPALField},
        {"ntscf", MTime::kNTSCField}, {"hour", MTime::kHours},        {"min", MTime::kMinutes},
        {"sec", MTime::kSeconds},     {"millisec", MTime::kMilliseconds},
    };
    ParsedFlags f;
    if (!f.parse(call, {{"q", "query", 0}, {"t", "time", 1}}, error)) return false;
    if (f.has("query")) {
        // If the current UI unit is not in the table, result is left as the caller passed it.
        for (auto& [name, unit] : kUnits)
            if (unit == MTime::uiUnit()) result = Value::ofString(name);
        return true;
    }
    if (!f.has("time")) {
        error = "currentUnit: give a time unit with -t";
        return false;
    }
    const std::string wanted = f.value("time").asString();
    for (auto& [name, unit] : kUnits) {
        if (wanted == name) {
            // Matching is exact and case-sensitive, so "Film" is rejected and the unit stays
            // unchanged.
            MTime::setUIUnit(unit);
            result = Value::ofString(name);
            return true;
        }
    }
    error = "currentUnit: Invalid time unit: " + wanted;
    return false;
}

// select builds a list of items from -all and the positional names, then merges each item into the
// active selection using the chosen mode.
bool selectCommand(const CommandCall& call, Value&, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"r", "replace", 0}, {"cl", "clear", 0}, {"tgl", "toggle", 0}, {"add", "add", 0},
                        {"d", "deselect", 0}, {"ne", "noExpand", 0}, {"all", "all", 0}},
                 error))
        return false;
    MSelectionList& active = Scene::get().activeSelection();
    if (f.has("clear")) {
        active.clear();
        return true;
    }
    std::vector<MSelectionList::Item> items;
    if (f.has("all")) {
        // -all gathers every DAG transform node, each with its first path.
        for (auto& n : Scene::get().nodes())
            if (n->isDag() && n->hasFn(MFn::kTransform)) items.push_back({MObject(n), firstPath(n.get()), MObject(), MPlug()});
    }
    // A positional may hold several strings. Any parse failure returns before the active selection
    // is touched.
    for (auto& v : f.positional())
        for (auto& s : v.asStringArray())
            if (!parseSelection(s, items, error)) return false;
    // Replacing is the default: without -tgl, -add or -d the selection is cleared first, so -r
    // needs no code of its own.
    if (!f.has("toggle") && !f.has("add") && !f.has("deselect")) active.clear();
    for (auto& item : items) {
        // Each item goes in through a one-item list, as a plug first, else as a path with its
        // component, else as a bare node.
        MSelectionList one;
        if (!item.plug.isNull())
            one.add(item.plug);
        else if (item.path.length() > 0)
            one.add(item.path, item.component);
        else
            one.add(item.node);
        // Toggle takes precedence over deselect, which takes precedence over a normal merge.
        active.merge(one, f.has("toggle") ? MSelectionList::kXORWithList
                                          : (f.has("deselect") ? MSelectionList::kRemoveFromList
                                                               : MSelectionList::kMergeNormal));
    }
    return true;
}

// These two names are refused by both delete and rename.
bool isDefaultNode(const Node* n) { return n->name == "initialShadingGroup" || n->name == "lambert1"; }

bool deleteCommand(const CommandCall& call, Value&, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"all", "all", 0}, {"ch", "constructionHistory", 0}, {"c", "channels", 0}}, error)) return false;
    // The stand-in keeps no construction history: deleting it always succeeds.
    if (f.has("constructionHistory")) return true;
    // -all is accepted only together with -constructionHistory, which returns earlier.
    if (f.has("all")) {
        error = "delete: -all is only supported with -constructionHistory";
        return false;
    }
    Scene& scene = Scene::get();
    auto names = objectsOrSelection(f.positional());
    if (names.empty()) {
        error = "delete: Not enough objects or values.";
        return false;
    }
    // Resolve everything first so that a bad name deletes nothing.
    std::map<Node*, std::vector<int>> faces;
    std::vector<NodePtr> nodes;
    for (auto& name : names) {
        std::vector<MSelectionList::Item> items;
        if (!parseSelection(name, items, error)) return false;
        for (auto& item : items) {
            Node* n = nodeOf(item.node);
            if (auto* c = dynamic_cast<Component*>(item.component.kivData().get())) {
                if (c->type != MFn::kMeshPolygonComponent) {
                    error = "delete: only faces can be deleted: " + name;
                    return false;
                }
                auto& list = faces[n];
                list.insert(list.end(), c->indices.begin(), c->indices.end());
                continue;
            }
            // Default nodes are caught while resolving, so naming one deletes nothing at all.
            if (isDefaultNode(n)) {
                error = "delete: Cannot delete the default node '" + n->name + "'.";
                return false;
            }
            nodes.push_back(scene.shared(n));
        }
    }
    for (auto& [shape, list] : faces) {
        // Sorting then unique removes repeats: {3,1,3} becomes {1,3}. Faces are deleted before any
        // whole node.
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        if (!scene.deleteFaces(shape, list, error)) return false;
    }
    for (auto& n : nodes) scene.deleteNode(n.get());
    return true;
}

// shadingNode requires one category flag, but which one is given does not affect the node created.
// The node is created with no parent.
bool shadingNodeCommand(const CommandCall& call, Value& result, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"as", "asShader", 0}, {"at", "asTexture", 0}, {"au", "asUtility", 0}, {"al", "asLight", 0},
                        {"n", "name", 1}, {"ss", "skipSelect", 0}},
                 error))
        return false;
    if (!f.has("asShader") && !f.has("asTexture") && !f.has("asUtility") && !f.has("asLight")) {
        error = "shadingNode: give one of -asShader, -asTexture, -asUtility or -asLight";
        return false;
    }
    if (f.positional().size() != 1) {
        error = "shadingNode: give exactly one node type";
        return false;
    }
    NodePtr n = Scene::get().createNode(f.positional()[0].asString(), flagString(f, "name"), nullptr, error);
    if (!n) return false;
    // For DAG types the result names the first child when there is one, otherwise the node itself.
    if (n->isDag()) n = Scene::get().shared(n->children.empty() ? n.get() : n->children[0]);
    result = Value::ofString(n->name);
    return true;
}

// Only the -query -rootDirectory pair is answered, returning the scene's workspaceRoot.
bool workspaceCommand(const CommandCall& call, Value& result, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"q", "query", 0}, {"rd", "rootDirectory", 0}}, error)) return false;
    if (!f.has("query") || !f.has("rootDirectory")) {
        error = "workspace: only -query -rootDirectory is supported";
        return false;
    }
    result = Value::ofString(Scene::get().workspaceRoot);
    return true;
}

// objExists reads the raw argument without parsing flags. Parse errors go into a discarded string,
// so an unknown name answers 0 rather than failing.
bool objExistsCommand(const CommandCall& call, Value& result, std::string& error)
{
    if (call.args.size() != 1) {
        error = "objExists: give one name";
        return false;
    }
    std::vector<MSelectionList::Item> items;
    std::string ignored;
    std::string name = call.args[0].value.asString();
    // A name containing * or ? answers 0 without being parsed.
    bool exists = name.find_first_of("*?") == std::string::npos && parseSelection(name, items, ignored);
    result = Value::ofInt(exists ? 1 : 0);
    return true;
}

bool nodeTypeCommand(const CommandCall& call, Value& result, std::string& error)
{
    if (call.args.size() != 1) {
        error = "nodeType: give one name";
        return false;
    }
    std::string name = call.args[0].value.asString();
    // Everything from the first dot is dropped, so "pCube1.tx" gives "pCube1". With no dot, find
    // returns npos and substr keeps the whole name.
    NodePtr n = requireNode(name.substr(0, name.find('.')), error);
    if (!n) return false;
    result = Value::ofString(n->type->name);
    return true;
}

bool renameCommand(const CommandCall& call, Value& result, std::string& error)
{
    if (call.args.size() != 2) {
        error = "rename: give the old and the new name";
        return false;
    }
    NodePtr n = requireNode(call.args[0].value.asString(), error);
    if (!n) return false;
    if (isDefaultNode(n.get())) {
        error = "rename: Cannot rename the default node '" + n->name + "'.";
        return false;
    }
    // The result is read from n->name after renameNode, so it reports the name the scene actually
    // applied.
    if (!Scene::get().renameNode(n.get(), call.args[1].value.asString(), error)) {
        error = "rename: " + error;
        return false;
    }
    result = Value::ofString(n->name);
    return true;
}

// Plug-ins load in order, each reporting the name it resolved to. The first failure stops the loop
// with earlier ones still loaded.
bool loadPluginCommand(const CommandCall& call, Value& result, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"q", "quiet", 0}}, error)) return false;
    if (f.positional().empty()) {
        error = "loadPlugin: give a plug-in name";
        return false;
    }
    std::vector<std::string> names;
    for (auto& v : f.positional()) {
        std::string name;
        if (!loadPlugin(v.asString(), name, error)) return false;
        names.push_back(name);
    }
    result = Value::ofStringArray(names);
    return true;
}

bool unloadPluginCommand(const CommandCall& call, Value&, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"f", "force", 0}}, error)) return false;
    if (f.positional().empty()) {
        error = "unloadPlugin: give a plug-in name";
        return false;
    }
    for (auto& v : f.positional()) {
        std::string name = v.asString();
        // The ".so" suffix is stripped only when something precedes it: "foo.so" becomes "foo",
        // while ".so" alone is kept.
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) name.resize(name.size() - 3);
        if (!unloadPlugin(name, error, f.has("force"))) return false;
    }
    return true;
}

// Does nothing and always succeeds; it is registered for DeleteAllHistory.
bool noHistory(const CommandCall&, Value&, std::string&) { return true; }

}  // namespace

// move, rotate and scale share transformCommand and differ only in attribute and factor. The four
// light commands share lightCommand.
void registerSceneCommands()
{
    add("createNode", createNodeCommand);
    add("polyPlane", polyPlaneCommand);
    add("polyCube", polyCubeCommand);
    add("move", transformCommand("move", "translate", 1.0));
    add("rotate", transformCommand("rotate", "rotate", kDegrees));
    add("scale", transformCommand("scale", "scale", 1.0));
    add("parent", parentCommand);
    add("sets", setsCommand);
    add("pointLight", lightCommand("pointLight"));
    add("directionalLight", lightCommand("directionalLight"));
    add("spotLight", lightCommand("spotLight"));
    add("ambientLight", lightCommand("ambientLight"));
    add("camera", cameraCommand);
    add("setKeyframe", setKeyframeCommand);
    add("playbackOptions", playbackOptionsCommand);
    add("currentTime", currentTimeCommand);
    add("select", selectCommand);
    add("currentUnit", currentUnitCommand);
    add("delete", deleteCommand);
    add("DeleteAllHistory", noHistory);
    add("shadingNode", shadingNodeCommand);
    add("workspace", workspaceCommand);
    add("objExists", objExistsCommand);
    add("nodeType", nodeTypeCommand);
    add("rename", renameCommand);
    add("loadPlugin", loadPluginCommand);
    add("unloadPlugin", unloadPluginCommand);
}

}  // namespace kivhost::commands
