// The process-wide scene: nodes, names, the DAG, connections, sets and keyframes.
#include "core/scene.h"

#include <maya/MEulerRotation.h>
#include <maya/MPxNode.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unistd.h>

namespace kivhost {

// Defined elsewhere; the constructor uses it to seed the type list, so built-in types are
// registered before any plug-in can add its own.
std::vector<NodeTypePtr> builtinNodeTypes();

// The function-local static is built on the first call and destroyed at program exit, so every
// caller shares one scene.
Scene& Scene::get()
{
    static Scene scene;
    return scene;
}

Scene::~Scene()
{
    // Kept inputs hold plugs, and so their own node: drop them so that the nodes can go.
    for (auto& n : nodes_) n->keptInputs.clear();
}

Scene::Scene()
{
    // The types must be in place before clear() runs, because clear() builds the default camera
    // and shader through createNode, which looks types up by name.
    types_ = builtinNodeTypes();
    char cwd[4096];
    // workspaceRoot always ends in "/"; when getcwd fails it falls back to the relative "./".
    workspaceRoot = getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : std::string("./");
    clear();
}

void Scene::clear()
{
    while (!nodes_.empty()) deleteNode(nodes_.back().get());
    connections_.clear();
    selection_.clear();
    // The frame range resets to 1..24 with the current frame at 1.
    currentFrame_ = minFrame_ = 1;
    maxFrame_ = 24;
    std::string error;
    // createCamera returns the camera shape, so its first parent is the transform that gets
    // positioned.
    auto persp = createCamera("persp");
    // Rotations are in radians: -27.9 degrees becomes about -0.487, and 45 degrees becomes about
    // 0.785.
    setTransform(persp->parents[0], {28, 21, 28}, {-27.9 * M_PI / 180, 45 * M_PI / 180, 0});
    // Builds lambert1 and connects it to a shading engine named initialShadingGroup; createNode
    // later assigns every new mesh to that engine.
    createShader("lambert", "lambert1", "initialShadingGroup");
}

// ---- Names

namespace {
// The number at the end of a name as uniqueName writes it ("pCube12": stem "pCube", 12);
// -1 when the name does not end in such a number.
int nameNumber(const std::string& name, std::string& stem)
{
    // The scan walks back over trailing digits. For "pCube12" it stops at 5, so length is 2, the
    // stem is "pCube" and the result is 12.
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    const std::size_t length = name.size() - digits;
    // A leading zero ("pCube012") is refused because uniqueName never writes one. More than 9
    // digits is refused so that stoi cannot overflow an int.
    if (length == 0 || length > 9 || name[digits] == '0') return -1;
    stem = name.substr(0, digits);
    return std::stoi(name.substr(digits));
}

// Both plain sets and shading engines are tracked in sets_ and can hold members.
bool isSet(const Node* n) { return n->hasFn(MFn::kSet) || n->hasFn(MFn::kShadingEngine); }
}  // namespace

// Every stem+N below the stem's floor is taken, so the search for a free number starts there
// instead of at 1; a name that goes away lowers its stem's floor again.
std::string Scene::uniqueName(const std::string& base) const
{
    // A free base is returned unchanged, digits included. Only a taken or empty base goes on to
    // the numbered search.
    if (!base.empty() && !find(base)) return base;
    std::string stem = base.empty() ? "node" : base;
    while (!stem.empty() && std::isdigit(static_cast<unsigned char>(stem.back()))) stem.pop_back();
    int& floor = nameFloor_[stem];
    for (int n = std::max(floor, 1);; ++n) {
        std::string candidate = stem + std::to_string(n);
        if (!find(candidate)) {
            // The floor records the number handed out. The name is not reserved until the caller
            // stores a node under it, so a second call made before then returns the same
            // candidate.
            floor = n;
            return candidate;
        }
    }
}

// Lowering the floor lets a freed number be reused. With the floor for "pCube" at 5, removing
// "pCube2" sets it to 2, and the next search starts there.
void Scene::nameGone(const std::string& name) const
{
    std::string stem;
    const int n = nameNumber(name, stem);
    if (n < 0) return;
    auto it = nameFloor_.find(stem);
    // Only stems that uniqueName has already searched have a floor to lower.
    if (it != nameFloor_.end() && n < it->second) it->second = n;
}

NodePtr Scene::find(const std::string& nameOrPath) const
{
    if (nameOrPath.empty()) return nullptr;
    if (nameOrPath.find('|') == std::string::npos) {
        // A plain name is resolved only through byName_, so nodes missing from that map cannot be
        // found.
        auto it = byName_.find(nameOrPath);
        return it == byName_.end() ? nullptr : it->second;
    }
    // A DAG path: the last name must be reached through the listed parents.
    std::vector<std::string> parts;
    std::string part;
    for (char c : nameOrPath) {
        if (c == '|') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    if (parts.empty()) return nullptr;
    // The last segment names the node. Each of its DAG paths, one per instance, is then checked
    // against the listed parents.
    NodePtr node = find(parts.back());
    if (!node) return nullptr;
    bool absolute = nameOrPath[0] == '|';
    for (auto& path : pathsTo(node.get())) {
        // A relative path must match the tail of some instance path. An absolute one (leading "|")
        // must match the whole path: "|group1|pCube1" matches only when pCube1 is directly under
        // the top-level group1.
        if (path.size() < parts.size() || (absolute && path.size() != parts.size())) continue;
        bool match = true;
        for (size_t i = 0; i < parts.size(); ++i)
            if (path[path.size() - parts.size() + i]->name != parts[i]) match = false;
        if (match) return node;
    }
    return nullptr;
}

// Recovers the owning pointer from a raw one. The result is null for a dead node, or when the
// node's name is mapped to a different node.
NodePtr Scene::shared(const Node* node) const
{
    if (!node || !node->alive) return nullptr;
    auto it = byName_.find(node->name);
    if (it != byName_.end() && it->second.get() == node) return it->second;
    return nullptr;
}

// The count cache is rebuilt only when the member list length differs from the cached length. Code
// that edits members without changing the length, or that keeps the length current itself, must
// adjust the counts too, as assign and removeNode do. For members [A, B, A], A counts 2.
int Scene::memberCount(const Node* set, const Node* node) const
{
    MemberIndex& index = memberIndex_[set];
    if (index.length != set->members.size()) {
        index.count.clear();
        for (const SetMember& m : set->members) ++index.count[m.node];
        index.length = set->members.size();
    }
    auto it = index.count.find(node);
    return it == index.count.end() ? 0 : it->second;
}

// ---- Node types

NodeTypePtr Scene::nodeType(const std::string& name) const
{
    for (auto& t : types_)
        if (t->name == name) return t;
    return nullptr;
}

// Only plug-in types are matched by id; built-in ids are never compared.
NodeTypePtr Scene::nodeType(const MTypeId& id) const
{
    for (auto& t : types_)
        if (t->plugin && t->id == id) return t;
    return nullptr;
}

// Names must be unique across all types, but ids only among plug-in types.
bool Scene::registerNodeType(const NodeTypePtr& type, std::string& error)
{
    if (nodeType(type->name)) {
        error = "Node type '" + type->name + "' is already registered.";
        return false;
    }
    if (type->plugin && nodeType(type->id)) {
        error = "The type id of node type '" + type->name + "' is already in use.";
        return false;
    }
    types_.push_back(type);
    return true;
}

bool Scene::deregisterNodeType(const std::string& name, std::string& error)
{
    auto it = std::find_if(types_.begin(), types_.end(), [&](const NodeTypePtr& t) { return t->name == name; });
    if (it == types_.end()) {
        error = "Node type '" + name + "' is not registered.";
        return false;
    }
    // Nodes of the type go with it: their objects live in the plug-in being unloaded.
    std::vector<Node*> doomed;
    for (auto& n : nodes_)
        if (n->type == *it) doomed.push_back(n.get());
    for (Node* n : doomed)
        if (shared(n)) deleteNode(n);
    types_.erase(it);
    return true;
}

// ---- Creation and deletion

namespace {
std::string shapeNameFor(const std::string& transformName)
{
    // "pCube1" -> "pCubeShape1", "floor" -> "floorShape".
    size_t digits = transformName.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(transformName[digits - 1]))) --digits;
    return transformName.substr(0, digits) + "Shape" + transformName.substr(digits);
}

// Accepts letters, digits and underscores, with no digit first; an empty name is invalid.
bool validName(const std::string& name)
{
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}
}  // namespace

NodePtr Scene::createNode(const std::string& typeName, const std::string& name, Node* parent, std::string& error)
{
    NodeTypePtr type = nodeType(typeName);
    // These built-in types cannot be instantiated by name and are reported as unknown.
    if (!type || (!type->plugin && (typeName == "dagNode" || typeName == "shape" || typeName == "geometryShape" ||
                                    typeName == "light" || typeName == "nonAmbientLightShapeNode" ||
                                    typeName == "reflect"))) {
        error = "Unknown object type: " + typeName;
        return nullptr;
    }
    if (!name.empty() && !validName(name)) {
        error = "Invalid object name: " + name;
        return nullptr;
    }
    if (parent && !parent->hasFn(MFn::kTransform)) {
        error = "The parent '" + parent->name + "' is not a transform.";
        return nullptr;
    }
    if (parent && !type->dag) {
        error = "A " + typeName + " node cannot have a parent.";
        return nullptr;
    }
    // For example, ("mesh", "") gives a transform polySurface1 with shape polySurfaceShape1, and
    // ("mesh", "ballShape") gives a transform ball (or the next free ball number) with shape
    // ballShape.
    if (type->shape && !parent) {
        // A shape made on its own gets a transform: the given name goes to the shape when it
        // is a "...Shape" name, else to the transform.
        std::string base = typeName == "mesh" ? "polySurface" : typeName;
        std::string transformName = name.empty() ? uniqueName(base + "1") : name;
        if (name.size() > 5 && name.compare(name.size() - 5, 5, "Shape") == 0)
            transformName = uniqueName(name.substr(0, name.size() - 5));
        else
            transformName = uniqueName(transformName);
        NodePtr t = createNode("transform", transformName, nullptr, error);
        if (!t) return nullptr;
        std::string shapeName = name.empty() || name == transformName ? shapeNameFor(t->name) : name;
        return createNode(typeName, shapeName, t.get(), error);
    }

    // The node is not visible to find() until byName_ is filled below, so an early return here
    // leaves the scene unchanged.
    auto node = std::make_shared<Node>();
    node->type = type;
    node->name = uniqueName(name.empty() ? typeName + "1" : name);
    if (type->plugin) {
        // The plug-in's object is owned by node->user from here on and is destroyed by removeNode
        // while its library is still loaded.
        void* object = type->creator ? type->creator() : nullptr;
        if (!object) {
            error = "The creator of node type '" + typeName + "' returned no node.";
            return nullptr;
        }
        node->user.reset(static_cast<MPxNode*>(object));
    }
    if (typeName == "mesh") {
        node->mesh = std::make_unique<MeshData>();
        node->mesh->uvSets.push_back({"map1", {}, {}, {}});
        node->mesh->currentUVSet = "map1";
    }
    // A plug-in's creator may have made nodes of its own, one of them under this name.
    if (byName_.count(node->name)) node->name = uniqueName(node->name);
    // The node is registered before kivSetNode and postConstructor run, so the plug-in can look
    // its own node up from those calls.
    nodes_.push_back(node);
    byName_[node->name] = node;
    if (isSet(node.get())) sets_.push_back(node.get());
    if (parent) {
        parent->children.push_back(node.get());
        node->parents.push_back(parent);
    }
    if (node->user) {
        node->user->kivSetNode(MObject(node));
        node->user->postConstructor();
    }
    if (typeName == "mesh") {
        syncMeshPlugs(node.get());
        // The mesh is assigned whole (an empty face list) to initialShadingGroup when that engine
        // exists; otherwise it is left unassigned.
        if (NodePtr sg = find("initialShadingGroup")) assign(sg.get(), node.get());
    }
    return node;
}

// Follows every parent, so the result is true when any instance path leads up to the ancestor.
bool Scene::isDescendant(const Node* node, const Node* ancestor) const
{
    for (Node* p : node->parents)
        if (p == ancestor || isDescendant(p, ancestor)) return true;
    return false;
}

void Scene::deleteNode(Node* node)
{
    if (!node || !node->alive) return;
    // keep holds a reference so the node stays valid through the hooks and removeNode, even after
    // it leaves nodes_ and byName_.
    NodePtr keep = shared(node);
    if (!keep) return;
    // Hooks run before anything is unlinked, so they still see the node's parents, children and
    // connections.
    for (auto& hook : deleteHooks) hook(node);
    // Children that have no other parent go too; instanced children just lose this parent.
    std::vector<Node*> children = node->children;
    for (Node* c : children) {
        if (c->parents.size() <= 1)
            deleteNode(c);
        else
            c->parents.erase(std::remove(c->parents.begin(), c->parents.end(), node), c->parents.end());
    }
    removeNode(node);
}

void Scene::removeNode(Node* node)
{
    // Detaches the node from its parents. Its children were already deleted or unlinked by
    // deleteNode.
    for (Node* p : node->parents) p->children.erase(std::remove(p->children.begin(), p->children.end(), node), p->children.end());
    node->parents.clear();
    node->children.clear();
    connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                      [&](const Connection& c) {
                                          return plugNode(c.source) == node || plugNode(c.destination) == node;
                                      }),
                       connections_.end());
    for (Node* set : sets_)
        if (set != node && memberCount(set, node) > 0) {
            set->members.erase(std::remove_if(set->members.begin(), set->members.end(),
                                              [&](const SetMember& m) { return m.node == node; }),
                               set->members.end());
            // The cached count is fixed in place, so the next memberCount does not rebuild the
            // index from scratch.
            MemberIndex& index = memberIndex_[set];
            index.count.erase(node);
            index.length = set->members.size();
        }
    sets_.erase(std::remove(sets_.begin(), sets_.end(), node), sets_.end());
    memberIndex_.erase(node);
    auto named = byName_.find(node->name);
    // The name entry is erased only when it still maps to this node, so a node renamed over it is
    // left alone.
    if (named != byName_.end() && named->second.get() == node) byName_.erase(named);
    nameGone(node->name);
    MSelectionList kept;
    // Selection items are dropped when the node itself, or any node on their DAG path, is the one
    // being removed.
    for (auto& item : selection_.kivItems()) {
        bool gone = nodeOf(item.node) == node;
        for (auto& o : item.path.kivNodes()) gone = gone || nodeOf(o) == node;
        if (!gone) {
            if (item.path.length() > 0)
                kept.add(item.path, item.component);
            else
                kept.add(item.node);
        }
    }
    selection_ = kept;
    node->alive = false;
    // The plug-in's object is destroyed now, while its library is still loaded.
    node->user.reset();
    // Kept inputs hold plugs, and so the node itself: drop them so that the node can go.
    node->keptInputs.clear();
    // Erasing from nodes_ may drop the last scene-held reference; deleteNode's keep is what holds
    // the node alive until it returns.
    nodes_.erase(std::remove_if(nodes_.begin(), nodes_.end(), [&](const NodePtr& n) { return n.get() == node; }),
                 nodes_.end());
}

// The new name is validated but may still be uniquified: renaming to an existing "b" yields "b1"
// (or the next free number), and the call still succeeds.
bool Scene::renameNode(Node* node, const std::string& newName, std::string& error)
{
    if (!validName(newName)) {
        error = "Invalid object name: " + newName;
        return false;
    }
    if (node->name == newName) return true;
    const std::string old = node->name;
    NodePtr keep = shared(node);
    // The unique name is computed while the old name is still registered; the same-name case has
    // already returned above.
    std::string fresh = uniqueName(newName);
    if (keep) byName_.erase(old);
    node->name = fresh;
    if (keep) byName_[fresh] = keep;
    // Frees the old name's number for reuse by uniqueName.
    nameGone(old);
    return true;
}

// ---- DAG

bool Scene::reparent(Node* child, Node* newParent, bool addInstance, std::string& error)
{
    if (!child->isDag()) {
        error = "'" + child->name + "' is not a DAG node.";
        return false;
    }
    if (newParent && !newParent->hasFn(MFn::kTransform)) {
        error = "The parent '" + newParent->name + "' is not a transform.";
        return false;
    }
    if (newParent && (newParent == child || isDescendant(newParent, child))) {
        error = "Cannot parent '" + child->name + "' under its own descendant '" + newParent->name + "'.";
        return false;
    }
    if (!newParent && child->type->shape) {
        error = "A shape cannot be placed under the world: '" + child->name + "'.";
        return false;
    }
    // Without addInstance, the child leaves all of its parents, every instance included, before it
    // gets the new one.
    if (!addInstance) {
        for (Node* p : child->parents)
            p->children.erase(std::remove(p->children.begin(), p->children.end(), child), p->children.end());
        child->parents.clear();
    } else if (std::find(child->parents.begin(), child->parents.end(), newParent) != child->parents.end()) {
        error = "'" + child->name + "' is already a child of '" + (newParent ? newParent->name : "world") + "'.";
        return false;
    }
    // A null parent means the world: a node with no parents is top level.
    if (newParent) {
        newParent->children.push_back(child);
        child->parents.push_back(newParent);
    }
    // Keep top-level nodes in creation order: move a node made a child of the world to the end.
    return true;
}

// Returns one path per instance, root first. A shape S under transforms T1 and T2 gives [[T1, S],
// [T2, S]], and the count multiplies through each level of instancing.
std::vector<std::vector<Node*>> Scene::pathsTo(const Node* node) const
{
    std::vector<std::vector<Node*>> result;
    if (node->parents.empty()) {
        result.push_back({const_cast<Node*>(node)});
        return result;
    }
    for (Node* p : node->parents)
        for (auto& path : pathsTo(p)) {
            path.push_back(const_cast<Node*>(node));
            result.push_back(path);
        }
    return result;
}

MMatrix Scene::localMatrix(const Node* node) const
{
    // Non-transforms contribute the identity matrix.
    if (!node->hasFn(MFn::kTransform)) return MMatrix();
    Node* n = const_cast<Node*>(node);
    auto triple = [&](const char* attr, double fallback) {
        std::vector<double> v;
        // A missing or short attribute falls back to the default on all three axes: 0, or 1 for
        // scale.
        if (!getNumbers(n, attr, v) || v.size() < 3) v.assign(3, fallback);
        return v;
    };
    // Puts sign*v in the bottom row. Pairing sign -1 and then +1 moves a pivot to the origin and
    // back again.
    auto translation = [](const std::vector<double>& v, double sign) {
        MMatrix m;
        for (int i = 0; i < 3; ++i) m.matrix[3][i] = sign * v[i];
        return m;
    };
    std::vector<double> t = triple("translate", 0), r = triple("rotate", 0), s = triple("scale", 1),
                        sh = triple("shear", 0), ra = triple("rotateAxis", 0), rp = triple("rotatePivot", 0),
                        rpt = triple("rotatePivotTranslate", 0), sp = triple("scalePivot", 0),
                        spt = triple("scalePivotTranslate", 0), ro;
    int order = getNumbers(n, "rotateOrder", ro) && !ro.empty() ? static_cast<int>(ro[0]) : 0;
    // Out-of-range orders fall back to 0 before the cast to RotationOrder.
    if (order < 0 || order > 5) order = 0;
    // Row vectors, applied left to right: scale and shear about the scale pivot, rotation
    // (axis then order-dependent Euler angles) about the rotate pivot, then the translation.
    MMatrix scale, shear;
    for (int i = 0; i < 3; ++i) scale.matrix[i][i] = s[i];
    // The shear components go below the diagonal, in the same row-vector convention as the
    // translation row.
    shear.matrix[1][0] = sh[0];
    shear.matrix[2][0] = sh[1];
    shear.matrix[2][1] = sh[2];
    MMatrix rotate = MEulerRotation(r[0], r[1], r[2], static_cast<MEulerRotation::RotationOrder>(order)).asMatrix();
    MMatrix axis = MEulerRotation(ra[0], ra[1], ra[2]).asMatrix();
    return translation(sp, -1) * scale * shear * translation(sp, 1) * translation(spt, 1) * translation(rp, -1) *
           axis * rotate * translation(rp, 1) * translation(rpt, 1) * translation(t, 1);
}

MMatrix Scene::worldMatrix(const std::vector<Node*>& path) const
{
    MMatrix m;
    // The path is root first, so the leaf's local matrix ends up leftmost: for [group, cube] the
    // result is cube * group, as row vectors need.
    for (Node* n : path) m = localMatrix(n) * m;
    return m;
}

std::string Scene::fullPathName(const std::vector<Node*>& path) const
{
    std::string s;
    // Each name gets a leading "|", so [group1, pCube1] gives "|group1|pCube1".
    for (Node* n : path) s += "|" + n->name;
    return s;
}

std::string Scene::partialPathName(const std::vector<Node*>& path) const
{
    // Names are unique in this scene, so the node's own name identifies it.
    return path.empty() ? std::string() : path.back()->name;
}

// ---- Scene building

NodePtr Scene::createTransform(const std::string& name, Node* parent)
{
    std::string error;
    return createNode("transform", name, parent, error);
}

void Scene::syncMeshPlugs(Node* mesh)
{
    // The "uvSet[k].uvSetName" plugs mirror the mesh's UV sets (k: the set's position).
    auto& indices = mesh->arrayIndices["uvSet"];
    // Old entries are erased first, so a UV set that was removed leaves no stale uvSetName plug
    // behind.
    for (int k : indices) mesh->values.erase("uvSet[" + std::to_string(k) + "].uvSetName");
    indices.clear();
    // For UV sets map1 and uvB, this writes uvSet[0].uvSetName=map1 and uvSet[1].uvSetName=uvB,
    // with indices {0, 1}.
    for (size_t k = 0; k < mesh->mesh->uvSets.size(); ++k) {
        indices.insert(static_cast<int>(k));
        mesh->values["uvSet[" + std::to_string(k) + "].uvSetName"].text = mesh->mesh->uvSets[k].name;
    }
    mesh->values["currentUVSet"].text = mesh->mesh->currentUVSet;
}

NodePtr Scene::createMesh(const std::string& transformName, MeshData data, Node* parent)
{
    NodePtr t = createTransform(transformName.empty() ? "polySurface1" : transformName, parent);
    if (!t) return nullptr;
    std::string error;
    // The shape name comes from the transform's actual name, which may have been uniquified.
    NodePtr shape = createNode("mesh", shapeNameFor(t->name), t.get(), error);
    if (!shape) return nullptr;
    // The data is normalised: at least one UV set, each set's uvIds sized to faceVertices with -1
    // for no UV, and a currentUVSet that exists.
    if (data.uvSets.empty()) data.uvSets.push_back({"map1", {}, {}, {}});
    for (auto& s : data.uvSets)
        if (s.uvIds.size() != data.faceVertices.size()) s.uvIds.assign(data.faceVertices.size(), -1);
    if (data.currentUVSet.empty() || !data.uvSet(data.currentUVSet)) data.currentUVSet = data.uvSets[0].name;
    data.completeNormals();
    *shape->mesh = std::move(data);
    syncMeshPlugs(shape.get());
    return shape;
}

NodePtr Scene::createShadingEngine(const std::string& name)
{
    std::string error;
    return createNode("shadingEngine", name, nullptr, error);
}

NodePtr Scene::createShader(const std::string& type, const std::string& name, const std::string& shadingEngine)
{
    std::string error;
    // The shader is made top level. Without an engine name, no shading engine is created.
    NodePtr shader = createNode(type, name, nullptr, error);
    if (!shader || shadingEngine.empty()) return shader;
    NodePtr sg = createShadingEngine(shadingEngine);
    MPlug src, dst;
    if (sg && plugOnNode(shader, "outColor", src, error) && plugOnNode(sg, "surfaceShader", dst, error))
        connect(src, dst, true, error);
    return shader;
}

// An empty faces list means the whole shape, and an engine entry with no faces covers the whole
// shape as well.
void Scene::assign(Node* shadingEngine, Node* shape, const std::vector<int>& faces, int instance)
{
    int faceCount = shape->mesh ? shape->mesh->faceCount() : 0;
    std::vector<int> wanted = faces;
    // Sorting and removing duplicates are needed because set_difference and set_union require
    // sorted ranges.
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    // The entries of a set that name the shape (for this instance), found from the end of the
    // list (a new shape's entry is the last one) and only in sets that have one, so a scene of
    // many meshes does not cost a walk over every member for each. Positions descend.
    auto entriesOf = [&](Node* set) {
        std::vector<std::size_t> at;
        int left = memberCount(set, shape);
        for (std::size_t k = set->members.size(); k-- > 0 && left > 0;)
            if (set->members[k].node == shape) {
                --left;
                // Positions are gathered from the end, so they descend; erasing at one position
                // keeps the later, smaller ones valid.
                if (set->members[k].instance == instance) at.push_back(k);
            }
        return at;
    };
    auto reindex = [&](Node* set) {
        MemberIndex& index = memberIndex_[set];
        int count = 0;
        for (const SetMember& m : set->members) count += m.node == shape;
        index.count[shape] = count;
        index.length = set->members.size();
    };
    // Faces belong to one renderable set at a time.
    for (Node* n : sets_) {
        if (!n->hasFn(MFn::kShadingEngine)) continue;
        auto& members = n->members;
        bool changed = false;
        for (std::size_t k : entriesOf(n)) {
            auto it = members.begin() + static_cast<std::ptrdiff_t>(k);
            if (wanted.empty()) {
                members.erase(it);
                changed = true;
                continue;
            }
            std::vector<int> have = it->faces;
            if (have.empty())
                for (int f = 0; f < faceCount; ++f) have.push_back(f);
            std::vector<int> rest;
            std::set_difference(have.begin(), have.end(), wanted.begin(), wanted.end(), std::back_inserter(rest));
            if (rest.empty()) {
                members.erase(it);
                changed = true;
            } else {
                it->faces = rest;
            }
        }
        // The count is rebuilt only after erasures, which change the member total.
        if (changed) reindex(n);
    }
    std::vector<std::size_t> existing = entriesOf(shadingEngine);
    if (!existing.empty()) {
        // The last collected position is the lowest one, so this is the earliest entry for the
        // shape and instance.
        SetMember& m = shadingEngine->members[existing.back()];
        if (wanted.empty() || m.faces.empty()) {
            m.faces.clear();
        } else {
            std::vector<int> merged;
            std::set_union(m.faces.begin(), m.faces.end(), wanted.begin(), wanted.end(), std::back_inserter(merged));
            m.faces = merged;
            // A union that covers every face collapses to the empty whole-shape form.
            if (static_cast<int>(merged.size()) == faceCount) m.faces.clear();
        }
        return;
    }
    // The same collapse applies to a new entry: with 6 faces, wanted {0..5} is stored as {}.
    if (!wanted.empty() && static_cast<int>(wanted.size()) == faceCount) wanted.clear();
    // Without this, a stale index would be stamped with the new length below and then trusted with
    // a wrong count.
    memberCount(shadingEngine, shape);  // brings the index up to date before the entry is added
    shadingEngine->members.push_back({shape, instance, wanted});
    MemberIndex& index = memberIndex_[shadingEngine];
    ++index.count[shape];
    index.length = shadingEngine->members.size();
}

NodePtr Scene::createLight(const std::string& type, const std::string& name, Node* parent)
{
    std::string error;
    // Only these five types are made; any other type returns null.
    if (type != "pointLight" && type != "directionalLight" && type != "spotLight" && type != "ambientLight" &&
        type != "areaLight")
        return nullptr;
    if (parent) return createNode(type, name.empty() ? "" : name, parent, error);
    return createNode(type, name, nullptr, error);
}

NodePtr Scene::createCamera(const std::string& name, Node* parent)
{
    // Returns the camera shape, not the transform; clear() relies on this when it reads
    // parents[0].
    NodePtr t = createTransform(name.empty() ? "camera1" : name, parent);
    if (!t) return nullptr;
    std::string error;
    return createNode("camera", shapeNameFor(t->name), t.get(), error);
}

void Scene::setTransform(Node* transform, const std::array<double, 3>& translate, const std::array<double, 3>& rotate,
                         const std::array<double, 3>& scale)
{
    // Values go through plugs via setNumbers. Rotation is in radians, and a failed store is
    // ignored.
    setNumbers(transform, "translate", {translate[0], translate[1], translate[2]});
    setNumbers(transform, "rotate", {rotate[0], rotate[1], rotate[2]});
    setNumbers(transform, "scale", {scale[0], scale[1], scale[2]});
}

void Scene::remapFaces(Node* shape, const std::vector<int>& deleted)
{
    std::vector<int> gone = deleted;
    std::sort(gone.begin(), gone.end());
    for (Node* n : sets_) {
        if (memberCount(n, shape) == 0) continue;
        for (auto it = n->members.begin(); it != n->members.end();) {
            // Whole-shape entries need no remapping and are left unchanged.
            if (it->node != shape || it->faces.empty()) {
                ++it;
                continue;
            }
            std::vector<int> kept;
            for (int f : it->faces) {
                if (std::binary_search(gone.begin(), gone.end(), f)) continue;
                // Each surviving face shifts down by the number of deleted faces below it: with
                // {1, 3} deleted, face 4 becomes 2 and face 0 stays 0.
                int shift = static_cast<int>(std::lower_bound(gone.begin(), gone.end(), f) - gone.begin());
                kept.push_back(f - shift);
            }
            // An entry whose faces were all deleted is removed from the set.
            if (kept.empty()) {
                it = n->members.erase(it);
            } else {
                it->faces = kept;
                ++it;
            }
        }
    }
}

bool Scene::deleteFaces(Node* shape, const std::vector<int>& faces, std::string& error)
{
    if (!shape->mesh) {
        error = "'" + shape->name + "' is not a mesh.";
        return false;
    }
    // Every index is checked before anything changes, so one bad index leaves the mesh untouched.
    for (int f : faces)
        if (f < 0 || f >= shape->mesh->faceCount()) {
            error = "Face index " + std::to_string(f) + " is out of range for '" + shape->name + "'.";
            return false;
        }
    shape->mesh->deleteFaces(faces);
    remapFaces(shape, faces);
    // Selected components of the mesh no longer name the same faces.
    MSelectionList kept;
    for (auto& item : selection_.kivItems()) {
        // Component selections on this shape are dropped because their face numbers have shifted;
        // whole-node selections of it stay.
        bool onShape = item.path.length() > 0 && nodeOf(item.path.node()) == shape && !item.component.isNull();
        if (onShape) continue;
        if (item.path.length() > 0)
            kept.add(item.path, item.component);
        else
            kept.add(item.node);
    }
    selection_ = kept;
    return true;
}

// ---- Values

bool Scene::setNumbers(Node* node, const std::string& path, const std::vector<double>& values)
{
    MPlug plug;
    std::string error;
    NodePtr n = shared(node);
    // Returns false when the node is not in the scene, the plug is missing or the store fails; the
    // error text is discarded.
    if (!n || !plugOnNode(n, path, plug, error)) return false;
    Value v;
    v.numbers = values;
    return storePlug(plug, v, &error);
}

bool Scene::setString(Node* node, const std::string& path, const std::string& value)
{
    MPlug plug;
    std::string error;
    NodePtr n = shared(node);
    if (!n || !plugOnNode(n, path, plug, error)) return false;
    Value v;
    v.text = value;
    return storePlug(plug, v, &error);
}

bool Scene::getNumbers(Node* node, const std::string& path, std::vector<double>& values) const
{
    MPlug plug;
    std::string error;
    NodePtr n = shared(node);
    if (!n || !plugOnNode(n, path, plug, error)) return false;
    Value v;
    // The value is read through evaluatePlug, not from stored values alone.
    if (!evaluatePlug(plug, v, &error)) return false;
    values = v.numbers;
    return true;
}

std::string Scene::getString(Node* node, const std::string& path) const
{
    MPlug plug;
    std::string error;
    NodePtr n = shared(node);
    // Every failure yields an empty string, which cannot be told apart from a stored empty value.
    if (!n || !plugOnNode(n, path, plug, error)) return std::string();
    Value v;
    if (!evaluatePlug(plug, v, &error)) return std::string();
    return v.text;
}

// ---- Keyframes

void Scene::setKey(Node* node, const std::string& path, double frame, double value)
{
    // The curve now drives the plug: what was computed from it is out of date.
    invalidateEvaluation();
    auto& keys = node->animCurves[path];
    for (auto& k : keys)
        if (k.frame == frame) {
            k.value = value;
            return;
        }
    keys.push_back({frame, value});
    // The keys stay sorted by frame with unique frames, which animValue relies on.
    std::sort(keys.begin(), keys.end(), [](const AnimKey& a, const AnimKey& b) { return a.frame < b.frame; });
}

// The value is clamped outside the keyed range and linear between keys. With keys (1, 0) and (11,
// 10), frame 6 gives t = 0.5 and value 5, frame 0 gives 0 and frame 20 gives 10.
double animValue(const std::vector<AnimKey>& keys, double frame)
{
    if (keys.empty()) return 0.0;
    if (frame <= keys.front().frame) return keys.front().value;
    if (frame >= keys.back().frame) return keys.back().value;
    for (size_t i = 1; i < keys.size(); ++i)
        if (frame <= keys[i].frame) {
            const AnimKey& a = keys[i - 1];
            const AnimKey& b = keys[i];
            // b.frame is greater than a.frame because keys are sorted and unique, so the division
            // is never by zero.
            double t = (frame - a.frame) / (b.frame - a.frame);
            return a.value + (b.value - a.value) * t;
        }
    return keys.back().value;
}

}  // namespace kivhost
