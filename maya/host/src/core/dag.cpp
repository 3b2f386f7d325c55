// DAG paths, the DAG iterator, DAG node and transform function sets.
#include "core/scene.h"
#include "render/nurbs_shape.h"

#include <maya/MDagPathArray.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnTransform.h>
#include <maya/MItDag.h>
#include <maya/MObjectArray.h>

#include <deque>
#include <functional>

using kivhost::Node;
using kivhost::NodePtr;
using kivhost::Scene;

namespace {
// Writes the code only when the caller passed a status pointer; a null rs means the caller wants
// no status.
void setStatus(MStatus* rs, MStatus::MStatusCode code)
{
    if (rs) *rs = MStatus(code);
}

// Resolves each MObject of the path to its scene node. If any one no longer resolves, the whole
// result is empty, so callers treat an empty vector as a path that is no longer valid.
std::vector<Node*> rawPath(const MDagPath& path)
{
    std::vector<Node*> nodes;
    for (auto& o : path.kivNodes()) {
        Node* n = kivhost::nodeOf(o);
        if (!n) return {};
        nodes.push_back(n);
    }
    return nodes;
}

// Builds the path in the given order, root first, holding a shared MObject for each node.
MDagPath toPath(const std::vector<Node*>& nodes)
{
    MDagPath path;
    for (Node* n : nodes) path.kivNodes().push_back(MObject(Scene::get().shared(n)));
    return path;
}
}  // namespace

// ---- MDagPath

MStatus MDagPath::getAPathTo(const MObject& node, MDagPath& path)
{
    // Objects that do not resolve, or are not DAG nodes, return kInvalidParameter and leave path
    // untouched.
    Node* n = kivhost::nodeOf(node);
    if (!n || !n->isDag()) return MS::kInvalidParameter;
    path = kivhost::firstPath(n);
    return MS::kSuccess;
}

MStatus MDagPath::getAllPathsTo(const MObject& node, MDagPathArray& paths)
{
    // Cleared first, so a failed call leaves the array empty rather than holding stale paths.
    paths.clear();
    Node* n = kivhost::nodeOf(node);
    if (!n || !n->isDag()) return MS::kInvalidParameter;
    // The paths come in Scene::pathsTo order; instanceNumber uses the same order as the instance
    // index.
    for (auto& p : Scene::get().pathsTo(n)) paths.append(toPath(p));
    return MS::kSuccess;
}

bool MDagPath::isValid(MStatus* rs) const
{
    // The status is always success here; only the result says whether the path is non-empty and
    // every node in it still resolves.
    setStatus(rs, MS::kSuccess);
    return !nodes_.empty() && !rawPath(*this).empty();
}

bool MDagPath::hasFn(MFn::Type type, MStatus* rs) const
{
    if (!isValid()) {
        setStatus(rs, MS::kFailure);
        return false;
    }
    setStatus(rs, MS::kSuccess);
    // Safe to dereference: isValid has just checked that every node resolves.
    Node* n = kivhost::nodeOf(nodes_.back());
    if (n->hasFn(type)) return true;
    // A transform answers for its shape too.
    if (n->hasFn(MFn::kTransform))
        for (Node* c : n->children)
            if (c->type->shape && c->hasFn(type)) return true;
    return false;
}

MFn::Type MDagPath::apiType(MStatus* rs) const
{
    if (!isValid()) {
        setStatus(rs, MS::kFailure);
        return MFn::kInvalid;
    }
    setStatus(rs, MS::kSuccess);
    // The type is that of the last node, so a path ending at a shape reports the shape's type.
    return nodes_.back().apiType();
}

MObject MDagPath::node(MStatus* rs) const
{
    if (!isValid()) {
        setStatus(rs, MS::kFailure);
        return MObject();
    }
    setStatus(rs, MS::kSuccess);
    return nodes_.back();
}

MObject MDagPath::transform(MStatus* rs) const
{
    if (!isValid()) {
        setStatus(rs, MS::kFailure);
        return MObject();
    }
    // Walks from the end back toward the root, so a path ending at a shape yields the nearest
    // transform above it. A path with no transform gives kInvalidParameter.
    for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it)
        if (it->hasFn(MFn::kTransform)) {
            setStatus(rs, MS::kSuccess);
            return *it;
        }
    setStatus(rs, MS::kInvalidParameter);
    return MObject();
}

unsigned int MDagPath::length(MStatus* rs) const
{
    setStatus(rs, MS::kSuccess);
    // Counts the stored entries without checking that they still resolve, so a path through a
    // deleted node still reports its old length.
    return static_cast<unsigned int>(nodes_.size());
}

unsigned int MDagPath::childCount(MStatus* rs) const
{
    if (!isValid()) {
        setStatus(rs, MS::kFailure);
        return 0;
    }
    setStatus(rs, MS::kSuccess);
    // Counts the direct children of the last node, shapes and transforms alike.
    return static_cast<unsigned int>(kivhost::nodeOf(nodes_.back())->children.size());
}

MObject MDagPath::child(unsigned int i, MStatus* rs) const
{
    // childCount returns 0 on an invalid path, so the range test also rejects that case.
    if (!isValid() || i >= childCount()) {
        setStatus(rs, MS::kInvalidParameter);
        return MObject();
    }
    setStatus(rs, MS::kSuccess);
    return MObject(Scene::get().shared(kivhost::nodeOf(nodes_.back())->children[i]));
}

MStatus MDagPath::push(const MObject& child)
{
    Node* c = kivhost::nodeOf(child);
    if (!c || !c->isDag()) return MS::kInvalidParameter;
    // On an empty path only a root, a node with no parents, may be pushed. Otherwise the last node
    // must be among the child's parents: pushing a shape onto the path of its own transform
    // succeeds, while pushing it onto an unrelated transform returns kInvalidParameter.
    Node* last = nodes_.empty() ? nullptr : kivhost::nodeOf(nodes_.back());
    bool linked = last ? std::find(c->parents.begin(), c->parents.end(), last) != c->parents.end() : c->parents.empty();
    if (!linked) return MS::kInvalidParameter;
    nodes_.push_back(child);
    return MS::kSuccess;
}

MStatus MDagPath::pop(unsigned int num)
{
    // Asking to pop more entries than the path holds fails and leaves the path unchanged;
    // pop(length()) empties it.
    if (num > nodes_.size()) return MS::kInvalidParameter;
    nodes_.resize(nodes_.size() - num);
    return MS::kSuccess;
}

MStatus MDagPath::numberOfShapesDirectlyBelow(unsigned int& num) const
{
    // num is reset before the validity check, so a failed call reports zero shapes.
    num = 0;
    if (!isValid()) return MS::kFailure;
    for (Node* c : kivhost::nodeOf(nodes_.back())->children)
        if (c->type->shape) ++num;
    return MS::kSuccess;
}

MStatus MDagPath::extendToShapeDirectlyBelow(unsigned int index)
{
    if (!isValid()) return MS::kFailure;
    unsigned int k = 0;
    for (Node* c : kivhost::nodeOf(nodes_.back())->children)
        if (c->type->shape && k++ == index) {
            nodes_.push_back(MObject(Scene::get().shared(c)));
            return MS::kSuccess;
        }
    // An index past the last shape leaves the path unchanged.
    return MS::kInvalidParameter;
}

MStatus MDagPath::extendToShape()
{
    if (!isValid()) return MS::kFailure;
    Node* n = kivhost::nodeOf(nodes_.back());
    // A path that already ends at a shape is left as it is and counts as success.
    if (n->type->shape) return MS::kSuccess;
    unsigned int shapes = 0;
    numberOfShapesDirectlyBelow(shapes);
    // No shape, or several shapes, is ambiguous. The path stays as it is and kFailure is returned.
    if (shapes != 1) return MS::kFailure;
    return extendToShapeDirectlyBelow(0);
}

MMatrix MDagPath::inclusiveMatrix(MStatus* rs) const
{
    auto nodes = rawPath(*this);
    // On an invalid path the status reports failure, but the matrix returned is still whatever
    // worldMatrix gives for an empty node list.
    setStatus(rs, nodes.empty() ? MS::kFailure : MS::kSuccess);
    return Scene::get().worldMatrix(nodes);
}

MMatrix MDagPath::exclusiveMatrix(MStatus* rs) const
{
    auto nodes = rawPath(*this);
    setStatus(rs, nodes.empty() ? MS::kFailure : MS::kSuccess);
    // Dropping the last node makes the matrix stop at its parent, which excludes the node's own
    // transform.
    if (!nodes.empty()) nodes.pop_back();
    return Scene::get().worldMatrix(nodes);
}

// The status comes from the forward matrix; the inverse itself is not checked.
MMatrix MDagPath::inclusiveMatrixInverse(MStatus* rs) const { return inclusiveMatrix(rs).inverse(); }
MMatrix MDagPath::exclusiveMatrixInverse(MStatus* rs) const { return exclusiveMatrix(rs).inverse(); }

MString MDagPath::fullPathName(MStatus* rs) const
{
    auto nodes = rawPath(*this);
    setStatus(rs, nodes.empty() ? MS::kFailure : MS::kSuccess);
    return MString(Scene::get().fullPathName(nodes));
}

MString MDagPath::partialPathName(MStatus* rs) const
{
    auto nodes = rawPath(*this);
    setStatus(rs, nodes.empty() ? MS::kFailure : MS::kSuccess);
    return MString(Scene::get().partialPathName(nodes));
}

unsigned int MDagPath::instanceNumber(MStatus* rs) const
{
    auto nodes = rawPath(*this);
    if (nodes.empty()) {
        setStatus(rs, MS::kFailure);
        return 0;
    }
    setStatus(rs, MS::kSuccess);
    // The instance number is the position of this exact node list among all paths reaching the
    // last node. For example, the second path reported by pathsTo gives 1.
    auto all = Scene::get().pathsTo(nodes.back());
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == nodes) return static_cast<unsigned int>(i);
    // A path not found among them still returns 0 with a success status.
    return 0;
}

bool MDagPath::isInstanced(MStatus* rs) const
{
    auto nodes = rawPath(*this);
    setStatus(rs, nodes.empty() ? MS::kFailure : MS::kSuccess);
    // Instanced means more than one path reaches the last node, whether the instancing happens at
    // the node itself or at an ancestor.
    return !nodes.empty() && Scene::get().pathsTo(nodes.back()).size() > 1;
}

bool MDagPath::isVisible(MStatus* rs) const
{
    auto nodes = rawPath(*this);
    setStatus(rs, nodes.empty() ? MS::kFailure : MS::kSuccess);
    for (Node* n : nodes) {
        std::vector<double> v;
        // Any node on the path whose first visibility number is zero hides the whole path. A node
        // without a readable visibility attribute counts as visible.
        if (Scene::get().getNumbers(n, "visibility", v) && !v.empty() && v[0] == 0.0) return false;
    }
    // An empty or unresolved path reports not visible.
    return !nodes.empty();
}

// ---- MItDag

MItDag::MItDag(TraversalType type, MFn::Type filter, MStatus* rs) : type_(type), filter_(filter)
{
    // Only depth-first and breadth-first are accepted. For any other type build is skipped, so no
    // paths are collected.
    if (type != kDepthFirst && type != kBreadthFirst) {
        setStatus(rs, MS::kInvalidParameter);
        return;
    }
    build();
    setStatus(rs, MS::kSuccess);
}

MItDag::~MItDag() = default;

void MItDag::build()
{
    // Every matching path is collected up front; next, getPath and the other queries then only
    // move pos_ through paths_.
    paths_.clear();
    pos_ = 0;
    std::vector<Node*> roots;
    // Roots are DAG nodes with no parents, taken in scene node order.
    for (auto& n : Scene::get().nodes())
        if (n->isDag() && n->parents.empty()) roots.push_back(n.get());
    // The kInvalid filter passes every node. A node that fails the filter is left out, but its
    // descendants are still visited.
    auto passes = [&](Node* n) { return filter_ == MFn::kInvalid || n->hasFn(filter_); };
    if (type_ == kDepthFirst) {
        // Depth-first pre-order: a node's path is recorded before those of its children, and
        // children are taken in child order.
        std::function<void(std::vector<Node*>&)> visit = [&](std::vector<Node*>& path) {
            if (passes(path.back())) paths_.push_back(toPath(path));
            for (Node* c : path.back()->children) {
                path.push_back(c);
                visit(path);
                path.pop_back();
            }
        };
        for (Node* r : roots) {
            std::vector<Node*> path{r};
            visit(path);
        }
    } else {
        // The queue holds whole paths, not nodes, so a node reached through several parents is
        // queued once per path.
        std::deque<std::vector<Node*>> queue;
        for (Node* r : roots) queue.push_back({r});
        while (!queue.empty()) {
            auto path = queue.front();
            queue.pop_front();
            if (passes(path.back())) paths_.push_back(toPath(path));
            for (Node* c : path.back()->children) {
                auto next = path;
                next.push_back(c);
                queue.push_back(next);
            }
        }
    }
}

bool MItDag::isDone(MStatus* rs) const
{
    setStatus(rs, MS::kSuccess);
    return pos_ >= paths_.size();
}

MStatus MItDag::next()
{
    // At the end, next fails and pos_ stays put, so isDone keeps reporting true.
    if (pos_ >= paths_.size()) return MS::kFailure;
    ++pos_;
    return MS::kSuccess;
}

MStatus MItDag::reset()
{
    // Rebuilding picks up nodes made or deleted since the last build, and discards any earlier
    // prune.
    build();
    return MS::kSuccess;
}

MStatus MItDag::getPath(MDagPath& path) const
{
    if (pos_ >= paths_.size()) return MS::kFailure;
    // The path is copied, so later changes to the iterator do not affect the caller's copy.
    path = paths_[pos_];
    return MS::kSuccess;
}

MObject MItDag::currentItem(MStatus* rs)
{
    if (pos_ >= paths_.size()) {
        setStatus(rs, MS::kFailure);
        return MObject();
    }
    setStatus(rs, MS::kSuccess);
    return paths_[pos_].node();
}

MString MItDag::fullPathName(MStatus* rs) const
{
    if (pos_ >= paths_.size()) {
        setStatus(rs, MS::kFailure);
        return MString();
    }
    // The status comes from the path's own name lookup.
    return paths_[pos_].fullPathName(rs);
}

MString MItDag::partialPathName(MStatus* rs) const
{
    if (pos_ >= paths_.size()) {
        setStatus(rs, MS::kFailure);
        return MString();
    }
    return paths_[pos_].partialPathName(rs);
}

unsigned int MItDag::depth(MStatus* rs) const
{
    if (pos_ >= paths_.size()) {
        setStatus(rs, MS::kFailure);
        return 0;
    }
    setStatus(rs, MS::kSuccess);
    // The depth is the path length, so a root reports 1 and its direct children report 2.
    return paths_[pos_].length();
}

void MItDag::prune()
{
    // At the end there is no current path, so nothing is pruned.
    if (pos_ >= paths_.size()) return;
    // Drop the paths that run through the current one.
    auto current = paths_[pos_].kivNodes();
    // A path lies below the current one when it is longer and starts with every node of the
    // current path.
    auto below = [&](const MDagPath& p) {
        auto& n = p.kivNodes();
        return n.size() > current.size() && std::equal(current.begin(), current.end(), n.begin());
    };
    // Only paths after the current position are erased, so the next call to next() skips the
    // current node's subtree. Pruning at |a removes |a|b and |a|b|c but keeps |d.
    paths_.erase(std::remove_if(paths_.begin() + pos_ + 1, paths_.end(), below), paths_.end());
}

// ---- MFnDagNode

MFnDagNode::MFnDagNode(MObject& object, MStatus* rs)
{
    // Each constructor gives its status to the caller only when asked for it.
    MStatus s = setObject(object);
    if (rs) *rs = s;
}
MFnDagNode::MFnDagNode(const MObject& object, MStatus* rs)
{
    MStatus s = setObject(object);
    if (rs) *rs = s;
}
MFnDagNode::MFnDagNode(const MDagPath& path, MStatus* rs)
{
    MStatus s = setObject(path);
    if (rs) *rs = s;
}
MStatus MFnDagNode::setObject(MObject& object)
{
    // Setting from an object forgets any earlier path, so path-based queries fall back to the
    // node's first path.
    path_ = MDagPath();
    return attach(object, MFn::kDagNode);
}
MStatus MFnDagNode::setObject(const MObject& object)
{
    path_ = MDagPath();
    return attach(object, MFn::kDagNode);
}
MStatus MFnDagNode::setObject(const MDagPath& path)
{
    // An invalid path clears both the object and the path, leaving the function set attached to
    // nothing.
    if (!path.isValid()) {
        object_ = MObject();
        path_ = MDagPath();
        return MS::kInvalidParameter;
    }
    // The last node is checked against type() rather than kDagNode, so a derived function set
    // applies its own type check.
    MStatus s = attach(path.node(), type());
    // The path is kept only when attach succeeded.
    path_ = s ? path : MDagPath();
    return s;
}

MDagPath MFnDagNode::pathOrFirst() const
{
    // The stored path is used only while it still resolves; otherwise the node's first path is
    // used.
    if (path_.isValid()) return path_;
    return kivhost::firstPath(kivhost::nodeOf(object_));
}

MObject MFnDagNode::create(const MString& type, const MString& name, const MObject& parent, MStatus* rs)
{
    std::string error;
    Node* p = kivhost::nodeOf(parent);
    // A non-null parent that does not resolve fails before anything is made. A null parent creates
    // the node at the root.
    if (!parent.isNull() && !p) {
        setStatus(rs, MS::kInvalidParameter);
        return MObject();
    }
    NodePtr n = Scene::get().createNode(type.asChar(), name.asChar(), p, error);
    // A node of a non-DAG type is deleted again, so a failed create leaves no stray node in the
    // scene.
    if (!n || !n->isDag()) {
        if (n) Scene::get().deleteNode(n.get());
        setStatus(rs, MS::kInvalidParameter);
        return MObject();
    }
    // A shape made without a parent answers its new transform, as the host does.
    if (!p && n->type->shape) n = Scene::get().shared(n->parents[0]);
    // The function set is attached to the node that create returns, so a shape made without a
    // parent leaves the set attached to its new transform.
    setObject(MObject(n));
    setStatus(rs, MS::kSuccess);
    return object_;
}

MObject MFnDagNode::create(const MString& type, const MObject& parent, MStatus* rs)
{
    return create(type, MString(), parent, rs);
}

bool MFnDagNode::isIntermediateObject(MStatus* rs) const
{
    Node* n = kivhost::nodeOf(object_);
    std::vector<double> v;
    // An unresolved node, or a missing or empty attribute, gives failure and false.
    if (!n || !Scene::get().getNumbers(n, "intermediateObject", v) || v.empty()) {
        setStatus(rs, MS::kFailure);
        return false;
    }
    setStatus(rs, MS::kSuccess);
    return v[0] != 0.0;
}

MStatus MFnDagNode::setIntermediateObject(bool isIntermediate)
{
    Node* n = kivhost::nodeOf(object_);
    if (!n) return MS::kFailure;
    // The flag is stored as the number 1.0 or 0.0.
    return Scene::get().setNumbers(n, "intermediateObject", {isIntermediate ? 1.0 : 0.0}) ? MS::kSuccess : MS::kFailure;
}

MBoundingBox MFnDagNode::boundingBox(MStatus* rs) const
{
    Node* n = kivhost::nodeOf(object_);
    if (!n) {
        setStatus(rs, MS::kFailure);
        return MBoundingBox();
    }
    setStatus(rs, MS::kSuccess);
    MBoundingBox box;
    // A mesh's box covers its points in the node's own space; its children are not visited.
    if (n->mesh) {
        for (auto& p : n->mesh->points) box.expand(MPoint(p[0], p[1], p[2]));
        return box;
    }
    // A NURBS surface's box covers its control vertices, not the evaluated surface.
    if (const kivhost::render::NurbsSurface* surface = kivhost::render::nurbsSurfaceOf(n)) {
        for (auto& p : surface->cvs) box.expand(MPoint(p.x, p.y, p.z));
        return box;
    }
    // A transform's box holds its children's boxes in its own space.
    for (Node* c : n->children) {
        // Each child's box is computed recursively, then moved by the child's local matrix before
        // being merged. A child translated by (5,0,0) contributes its box shifted 5 along x. A
        // node with no geometry and no children returns an empty default box.
        MBoundingBox child = MFnDagNode(MObject(Scene::get().shared(c))).boundingBox();
        child.transformUsing(Scene::get().localMatrix(c));
        box.expand(child);
    }
    return box;
}

MString MFnDagNode::fullPathName(MStatus* rs) const
{
    if (object_.isNull() || !kivhost::nodeOf(object_)) {
        setStatus(rs, MS::kFailure);
        return MString();
    }
    // Without a valid stored path, an instanced node reports the name of its first path.
    return pathOrFirst().fullPathName(rs);
}

MString MFnDagNode::partialPathName(MStatus* rs) const
{
    if (object_.isNull() || !kivhost::nodeOf(object_)) {
        setStatus(rs, MS::kFailure);
        return MString();
    }
    return pathOrFirst().partialPathName(rs);
}

unsigned int MFnDagNode::parentCount(MStatus* rs) const
{
    Node* n = kivhost::nodeOf(object_);
    setStatus(rs, n ? MS::kSuccess : MS::kFailure);
    return n ? static_cast<unsigned int>(n->parents.size()) : 0;
}

MObject MFnDagNode::parent(unsigned int i, MStatus* rs) const
{
    Node* n = kivhost::nodeOf(object_);
    if (!n || i >= n->parents.size()) {
        // An unresolved node gives kFailure; an index out of range gives kInvalidParameter.
        setStatus(rs, n ? MS::kInvalidParameter : MS::kFailure);
        return MObject();
    }
    setStatus(rs, MS::kSuccess);
    return MObject(Scene::get().shared(n->parents[i]));
}

unsigned int MFnDagNode::childCount(MStatus* rs) const
{
    Node* n = kivhost::nodeOf(object_);
    setStatus(rs, n ? MS::kSuccess : MS::kFailure);
    return n ? static_cast<unsigned int>(n->children.size()) : 0;
}

MObject MFnDagNode::child(unsigned int i, MStatus* rs) const
{
    Node* n = kivhost::nodeOf(object_);
    if (!n || i >= n->children.size()) {
        setStatus(rs, n ? MS::kInvalidParameter : MS::kFailure);
        return MObject();
    }
    setStatus(rs, MS::kSuccess);
    return MObject(Scene::get().shared(n->children[i]));
}

MStatus MFnDagNode::addChild(MObject& child, unsigned int, bool keepExistingParents)
{
    Node* n = kivhost::nodeOf(object_);
    Node* c = kivhost::nodeOf(child);
    if (!n || !c) return MS::kInvalidParameter;
    std::string error;
    // The index argument is ignored; where the child goes is up to Scene::reparent.
    // keepExistingParents adds this node as a further parent instead of moving the child.
    return Scene::get().reparent(c, n, keepExistingParents, error) ? MS::kSuccess : MS::kInvalidParameter;
}

MStatus MFnDagNode::removeChild(MObject& child)
{
    Node* n = kivhost::nodeOf(object_);
    Node* c = kivhost::nodeOf(child);
    // Only a direct child of this node can be removed.
    if (!n || !c || std::find(n->children.begin(), n->children.end(), c) == n->children.end())
        return MS::kInvalidParameter;
    // When this node is the child's only parent, the child is deleted from the scene rather than
    // left without a parent.
    if (c->parents.size() == 1) {
        Scene::get().deleteNode(c);
        return MS::kSuccess;
    }
    // Otherwise only the link between this parent and the child is removed, on both sides, and the
    // child stays under its other parents.
    n->children.erase(std::remove(n->children.begin(), n->children.end(), c), n->children.end());
    c->parents.erase(std::remove(c->parents.begin(), c->parents.end(), n), c->parents.end());
    return MS::kSuccess;
}

MStatus MFnDagNode::getPath(MDagPath& path) const
{
    if (!kivhost::nodeOf(object_)) return MS::kFailure;
    path = pathOrFirst();
    return MS::kSuccess;
}

MDagPath MFnDagNode::dagPath(MStatus* rs) const
{
    MDagPath p;
    MStatus s = getPath(p);
    if (rs) *rs = s;
    // On failure p stays an empty path.
    return p;
}

MStatus MFnDagNode::getAllPaths(MDagPathArray& paths) const { return MDagPath::getAllPathsTo(object_, paths); }

bool MFnDagNode::isInstanced(bool, MStatus* rs) const
{
    Node* n = kivhost::nodeOf(object_);
    setStatus(rs, n ? MS::kSuccess : MS::kFailure);
    // The bool argument is ignored. Every path reaching the node counts, including instancing
    // through an ancestor.
    return n && Scene::get().pathsTo(n).size() > 1;
}

unsigned int MFnDagNode::instanceCount(bool, MStatus* rs) const
{
    Node* n = kivhost::nodeOf(object_);
    setStatus(rs, n ? MS::kSuccess : MS::kFailure);
    // An unresolved node gives a count of 0.
    return n ? static_cast<unsigned int>(Scene::get().pathsTo(n).size()) : 0;
}

MMatrix MFnDagNode::transformationMatrix(MStatus* rs) const
{
    Node* n = kivhost::nodeOf(object_);
    setStatus(rs, n ? MS::kSuccess : MS::kFailure);
    // This is the node's local matrix, not its world matrix.
    return n ? Scene::get().localMatrix(n) : MMatrix();
}

MStatus MFnDagNode::getConnectedSetsAndMembers(unsigned int instanceNumber, MObjectArray& sets, MObjectArray& comps,
                                               bool renderableSetsOnly) const
{
    sets.clear();
    comps.clear();
    Node* n = kivhost::nodeOf(object_);
    if (!n) return MS::kFailure;
    // The instance number must be below the count of paths reaching the node.
    if (instanceNumber >= Scene::get().pathsTo(n).size()) return MS::kInvalidParameter;
    for (auto& s : Scene::get().nodes()) {
        // Every scene node is scanned. Only sets qualify, and with renderableSetsOnly only shading
        // engines.
        if (!s->hasFn(MFn::kSet) || (renderableSetsOnly && !s->hasFn(MFn::kShadingEngine))) continue;
        std::vector<int> faces;
        bool whole = false, member = false;
        for (auto& m : s->members) {
            // A member entry with a negative instance applies to all instances of the node.
            if (m.node != n || (m.instance >= 0 && m.instance != static_cast<int>(instanceNumber))) continue;
            member = true;
            // An entry with no faces means the whole object. The component then stays a null
            // MObject, even if other entries of the same set listed faces.
            if (m.faces.empty()) whole = true;
            faces.insert(faces.end(), m.faces.begin(), m.faces.end());
        }
        if (!member) continue;
        sets.append(MObject(s));
        // Otherwise the faces of all matching entries are merged, duplicates kept, into one
        // polygon component.
        comps.append(whole ? MObject() : kivhost::makeComponent(MFn::kMeshPolygonComponent, faces));
    }
    return MS::kSuccess;
}

// ---- MFnTransform

MFnTransform::MFnTransform(MObject& object, MStatus* rs)
{
    MStatus s = setObject(object);
    if (rs) *rs = s;
}
MFnTransform::MFnTransform(const MObject& object, MStatus* rs)
{
    MStatus s = setObject(object);
    if (rs) *rs = s;
}
MFnTransform::MFnTransform(const MDagPath& path, MStatus* rs)
{
    // The path form goes through MFnDagNode::setObject, which keeps the path for world-space
    // queries.
    MStatus s = MFnDagNode::setObject(path);
    if (rs) *rs = s;
}
MStatus MFnTransform::setObject(MObject& object)
{
    path_ = MDagPath();
    // attach requires the object to have the kTransform function set.
    return attach(object, MFn::kTransform);
}
MStatus MFnTransform::setObject(const MObject& object)
{
    path_ = MDagPath();
    return attach(object, MFn::kTransform);
}

MObject MFnTransform::create(const MObject& parent, MStatus* rs) { return MFnDagNode::create("transform", parent, rs); }

namespace {
bool readTriple(Node* n, const char* attr, double v[3])
{
    std::vector<double> values;
    // Only the first three numbers are used. Fewer than three, or an unreadable attribute, fails
    // and leaves v unwritten.
    if (!n || !Scene::get().getNumbers(n, attr, values) || values.size() < 3) return false;
    for (int i = 0; i < 3; ++i) v[i] = values[i];
    return true;
}
}  // namespace

MTransformationMatrix MFnTransform::transformation(MStatus* rs) const
{
    Node* n = kivhost::nodeOf(object_);
    setStatus(rs, n ? MS::kSuccess : MS::kFailure);
    // Built from the local matrix rather than from the separate translate, rotate and scale
    // attributes.
    return n ? MTransformationMatrix(Scene::get().localMatrix(n)) : MTransformationMatrix();
}

MVector MFnTransform::getTranslation(MSpace::Space space, MStatus* rs) const
{
    Node* n = kivhost::nodeOf(object_);
    double t[3];
    // Even a world-space request requires a readable translate attribute.
    if (!readTriple(n, "translate", t)) {
        setStatus(rs, MS::kFailure);
        return MVector();
    }
    setStatus(rs, MS::kSuccess);
    if (space == MSpace::kWorld) {
        MMatrix m = pathOrFirst().inclusiveMatrix();
        // The world translation is the last row of the inclusive matrix, taken along the stored
        // path or the first path.
        return MVector(m[3][0], m[3][1], m[3][2]);
    }
    return MVector(t[0], t[1], t[2]);
}

MStatus MFnTransform::setTranslation(const MVector& vec, MSpace::Space)
{
    Node* n = kivhost::nodeOf(object_);
    if (!n) return MS::kFailure;
    // The space argument is ignored; the values are always written to the local translate
    // attribute.
    return Scene::get().setNumbers(n, "translate", {vec.x, vec.y, vec.z}) ? MS::kSuccess : MS::kFailure;
}

MStatus MFnTransform::getRotation(MQuaternion& quaternion, MSpace::Space space) const
{
    Node* n = kivhost::nodeOf(object_);
    double r[3];
    if (!readTriple(n, "rotate", r)) return MS::kFailure;
    if (space == MSpace::kWorld) {
        // The world rotation is taken from the inclusive matrix along the stored path or the first
        // path.
        quaternion = MTransformationMatrix(pathOrFirst().inclusiveMatrix()).rotation();
        return MS::kSuccess;
    }
    // The stored rotate values become an MEulerRotation with its default order, then a quaternion.
    quaternion = MEulerRotation(r[0], r[1], r[2]).asQuaternion();
    return MS::kSuccess;
}

MStatus MFnTransform::getRotation(MEulerRotation& rotation) const
{
    double r[3];
    if (!readTriple(kivhost::nodeOf(object_), "rotate", r)) return MS::kFailure;
    rotation = MEulerRotation(r[0], r[1], r[2]);
    return MS::kSuccess;
}

MStatus MFnTransform::setRotation(const MEulerRotation& rotation)
{
    Node* n = kivhost::nodeOf(object_);
    if (!n) return MS::kFailure;
    return Scene::get().setNumbers(n, "rotate", {rotation.x, rotation.y, rotation.z}) ? MS::kSuccess : MS::kFailure;
}

MStatus MFnTransform::setRotation(const MQuaternion& quaternion, MSpace::Space)
{
    // The quaternion is turned into XYZ Euler angles and stored in the rotate attribute; the space
    // argument is ignored.
    return setRotation(MEulerRotation::decompose(quaternion.asMatrix(), MEulerRotation::kXYZ));
}

MStatus MFnTransform::getScale(double scale[3]) const
{
    // scale is written only when three numbers could be read.
    return readTriple(kivhost::nodeOf(object_), "scale", scale) ? MS::kSuccess : MS::kFailure;
}

MStatus MFnTransform::setScale(const double scale[3])
{
    Node* n = kivhost::nodeOf(object_);
    if (!n) return MS::kFailure;
    return Scene::get().setNumbers(n, "scale", {scale[0], scale[1], scale[2]}) ? MS::kSuccess : MS::kFailure;
}
