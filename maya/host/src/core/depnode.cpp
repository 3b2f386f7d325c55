// Dependency nodes, sets, graph and selection iteration, MGlobal.
#include "core/scene.h"
#include "mel/mel.h"

#include <maya/MDoubleArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnSet.h>
#include <maya/MGlobal.h>
#include <maya/MIntArray.h>
#include <maya/MItDependencyGraph.h>
#include <maya/MItDependencyNodes.h>
#include <maya/MItSelectionList.h>
#include <maya/MObjectArray.h>
#include <maya/MPlugArray.h>
#include <maya/MStringArray.h>

#include <algorithm>
#include <deque>
#include <set>

using kivhost::Node;
using kivhost::NodePtr;
using kivhost::Scene;

// Implements Maya API function sets, iterators, selection lists and MGlobal on top of the single
// kivhost::Scene returned by Scene::get(), whose nodes, connections and active selection every
// class here reads or changes. Function sets such as MFnDependencyNode and MFnSet must first
// attach to an MObject through attach(), which checks the required MFn type; every later call
// resolves the attached object back to a scene Node and fails when that lookup yields null.
// MItDependencyNodes and MItDependencyGraph copy their results into a vector when built, so scene
// edits made after construction are seen only after reset(). Selection strings are parsed by
// parseSelection into MSelectionList items that merge duplicates, and MGlobal runs commands
// through the MEL interpreter and prints through its output writer.
MObject MObject::kNullObj;
MDGContext MDGContext::fsNormal;

namespace {
// Writes the status only when the caller passed a pointer, so every MStatus* out-parameter in this
// file may be null.
void setStatus(MStatus* rs, MStatus::MStatusCode code)
{
    if (rs) *rs = MStatus(code);
}
}  // namespace

// ---- MObject

bool MObject::hasFn(MFn::Type type) const
{
    if (!data_) return false;
    // A scene node that is no longer alive answers false to every type, so a deleted node fails
    // attach() and any filter, even while MObjects still hold it.
    if (data_->family() == kivhost::ObjectData::Family::Node && !static_cast<Node*>(data_.get())->alive) return false;
    return data_->hasFn(type);
}

// A null object reports kInvalid, not kBase.
MFn::Type MObject::apiType() const { return data_ ? data_->apiType() : MFn::kInvalid; }

const char* MObject::apiTypeStr() const
{
    // For scene nodes this returns the node type's registered name rather than an MFn enum name;
    // the pointer stays valid only while that type object lives.
    if (data_ && data_->family() == kivhost::ObjectData::Family::Node)
        return static_cast<Node*>(data_.get())->type->name.c_str();
    return data_ ? "kObject" : "kInvalid";
}

// ---- MFnBase

bool MFnBase::hasObj(const MObject& obj) const { return obj.hasFn(type()); }

MObject MFnBase::object(MStatus* rs) const
{
    // Returns the attached object even on failure; an unattached function set gives a null object
    // with kFailure.
    setStatus(rs, object_.isNull() ? MS::kFailure : MS::kSuccess);
    return object_;
}

MStatus MFnBase::setObject(MObject& object) { return attach(object, type()); }
MStatus MFnBase::setObject(const MObject& object) { return attach(object, type()); }

// kInvalid and kBase skip the type check, so the base MFnBase accepts any non-null object. Any
// failure clears object_, so a failed setObject leaves the function set detached instead of still
// on its previous object.
MStatus MFnBase::attach(const MObject& obj, MFn::Type required)
{
    if (obj.isNull()) {
        object_ = MObject();
        return MS::kInvalidParameter;
    }
    if (required != MFn::kInvalid && required != MFn::kBase && !obj.hasFn(required)) {
        object_ = MObject();
        return MS::kInvalidParameter;
    }
    object_ = obj;
    return MS::kSuccess;
}

// ---- MFnDependencyNode

namespace {
// Gives null for anything that is not a scene node; each caller below treats null as "not
// attached" and usually reports kFailure.
Node* nodeIn(const MObject& o) { return kivhost::nodeOf(o); }
}  // namespace

MFnDependencyNode::MFnDependencyNode(MObject& object, MStatus* rs)
{
    // The constructor never throws; a wrong or null object is reported only through rs and leaves
    // the function set detached.
    MStatus s = attach(object, MFn::kDependencyNode);
    if (rs) *rs = s;
}
MFnDependencyNode::MFnDependencyNode(const MObject& object, MStatus* rs)
{
    MStatus s = attach(object, MFn::kDependencyNode);
    if (rs) *rs = s;
}
MStatus MFnDependencyNode::setObject(MObject& object) { return attach(object, MFn::kDependencyNode); }
MStatus MFnDependencyNode::setObject(const MObject& object) { return attach(object, MFn::kDependencyNode); }

// On failure the Scene's error text is dropped and object_ keeps whatever it was attached to
// before; only success reattaches to the new node.
MObject MFnDependencyNode::create(const MString& type, const MString& name, MStatus* rs)
{
    std::string error;
    NodePtr n = Scene::get().createNode(type.asChar(), name.asChar(), nullptr, error);
    if (!n) {
        setStatus(rs, MS::kInvalidParameter);
        return MObject();
    }
    object_ = MObject(n);
    setStatus(rs, MS::kSuccess);
    return object_;
}

MObject MFnDependencyNode::create(const MTypeId& typeId, const MString& name, MStatus* rs)
{
    // Resolves the id to a registered node type and then creates by that type's name, so an
    // unknown id gives kInvalidParameter without touching object_.
    auto type = Scene::get().nodeType(typeId);
    if (!type) {
        setStatus(rs, MS::kInvalidParameter);
        return MObject();
    }
    return create(MString(type->name), name, rs);
}

MString MFnDependencyNode::name(MStatus* rs) const
{
    Node* n = nodeIn(object_);
    setStatus(rs, n ? MS::kSuccess : MS::kFailure);
    return n ? MString(n->name) : MString();
}

// The bool argument is ignored. The returned string is read from the node after renameNode, so it
// is the name the node actually holds; on failure it is the unchanged current name, or empty when
// detached.
MString MFnDependencyNode::setName(const MString& name, bool, MStatus* rs)
{
    Node* n = nodeIn(object_);
    std::string error;
    if (!n || !Scene::get().renameNode(n, name.asChar(), error)) {
        setStatus(rs, MS::kInvalidParameter);
        return n ? MString(n->name) : MString();
    }
    setStatus(rs, MS::kSuccess);
    return MString(n->name);
}

MString MFnDependencyNode::typeName(MStatus* rs) const
{
    Node* n = nodeIn(object_);
    setStatus(rs, n ? MS::kSuccess : MS::kFailure);
    return n ? MString(n->type->name) : MString();
}

MTypeId MFnDependencyNode::typeId(MStatus* rs) const
{
    Node* n = nodeIn(object_);
    setStatus(rs, n ? MS::kSuccess : MS::kFailure);
    return n ? n->type->id : MTypeId();
}

MPlug MFnDependencyNode::findPlug(const MString& attrName, MStatus* rs) const { return findPlug(attrName, false, rs); }

// The bool argument is ignored; the name is handed to Scene::plugOnNode, which needs the node's
// shared pointer, and its error text is dropped.
MPlug MFnDependencyNode::findPlug(const MString& attrName, bool, MStatus* rs) const
{
    Node* n = nodeIn(object_);
    if (!n) {
        setStatus(rs, MS::kFailure);
        return MPlug();
    }
    MPlug plug;
    std::string error;
    if (!Scene::get().plugOnNode(Scene::get().shared(n), attrName.asChar(), plug, error)) {
        setStatus(rs, MS::kInvalidParameter);
        return MPlug();
    }
    setStatus(rs, MS::kSuccess);
    return plug;
}

MPlug MFnDependencyNode::findPlug(const MObject& attr, bool, MStatus* rs) const
{
    Node* n = nodeIn(object_);
    kivhost::Attribute* a = kivhost::attributeOf(attr);
    // attributePtr checks that the node owns this attribute; detached gives kFailure, an attribute
    // from another node gives kInvalidParameter.
    if (!n || !a || !n->attributePtr(a)) {
        setStatus(rs, n ? MS::kInvalidParameter : MS::kFailure);
        return MPlug();
    }
    setStatus(rs, MS::kSuccess);
    return MPlug(object_, attr);
}

MPlug MFnDependencyNode::findPlug(const MObject& attr, MStatus* rs) const { return findPlug(attr, false, rs); }

// Collects every plug of this node that sits on either end of any scene connection, in connection
// order, with each plug listed once. Example: with A.out->B.in and A.out->C.in, a function set on
// A yields just [A.out].
MStatus MFnDependencyNode::getConnections(MPlugArray& connections) const
{
    connections.clear();
    Node* n = nodeIn(object_);
    if (!n) return MS::kFailure;
    auto add = [&](const MPlug& p) {
        // Linear duplicate check using MPlug equality, so a plug feeding several destinations
        // appears once.
        for (unsigned i = 0; i < connections.length(); ++i)
            if (connections[i] == p) return;
        connections.append(p);
    };
    for (auto& c : Scene::get().connections()) {
        if (kivhost::plugNode(c.source) == n) add(c.source);
        if (kivhost::plugNode(c.destination) == n) add(c.destination);
    }
    return MS::kSuccess;
}

unsigned int MFnDependencyNode::attributeCount(MStatus* rs) const
{
    Node* n = nodeIn(object_);
    setStatus(rs, n ? MS::kSuccess : MS::kFailure);
    // A detached function set reports 0 with kFailure.
    return n ? static_cast<unsigned int>(n->allAttributes().size()) : 0;
}

MObject MFnDependencyNode::attribute(unsigned int index, MStatus* rs) const
{
    Node* n = nodeIn(object_);
    // Valid indices run from 0 to attributeCount()-1; anything above gives kInvalidParameter.
    if (!n || index >= n->allAttributes().size()) {
        setStatus(rs, n ? MS::kInvalidParameter : MS::kFailure);
        return MObject();
    }
    setStatus(rs, MS::kSuccess);
    return MObject(n->allAttributes()[index]);
}

MObject MFnDependencyNode::attribute(const MString& attrName, MStatus* rs) const
{
    Node* n = nodeIn(object_);
    kivhost::Attribute* a = n ? n->findAttribute(attrName.asChar()) : nullptr;
    setStatus(rs, a ? MS::kSuccess : (n ? MS::kInvalidParameter : MS::kFailure));
    // Returns the node's own shared attribute pointer, so the MObject refers to the same attribute
    // object the node holds.
    return a ? MObject(n->attributePtr(a)) : MObject();
}

bool MFnDependencyNode::hasAttribute(const MString& name, MStatus* rs) const
{
    Node* n = nodeIn(object_);
    // Status is kSuccess whenever attached; a missing attribute shows only in the false return
    // value.
    setStatus(rs, n ? MS::kSuccess : MS::kFailure);
    return n && n->findAttribute(name.asChar());
}

MStatus MFnDependencyNode::addAttribute(const MObject& attr)
{
    Node* n = nodeIn(object_);
    // The cast shares ownership with the caller's MObject, so setting dynamic below changes the
    // same attribute object the caller holds.
    auto a = std::dynamic_pointer_cast<kivhost::Attribute>(attr.kivData());
    // Child attributes (those with a parent) cannot be added on their own.
    if (!n || !a || a->parent) return MS::kInvalidParameter;
    // A clash on either the long name or a non-empty short name rejects the attribute with
    // kFailure and leaves the node unchanged.
    if (n->findAttribute(a->longName) || (!a->shortName.empty() && n->findAttribute(a->shortName))) return MS::kFailure;
    a->dynamic = true;
    n->dynamicAttributes.push_back(a);
    return MS::kSuccess;
}

MStatus MFnDependencyNode::removeAttribute(const MObject& attr)
{
    Node* n = nodeIn(object_);
    if (!n) return MS::kFailure;
    auto& d = n->dynamicAttributes;
    // Matches by pointer identity, so only the exact attribute object added through addAttribute
    // is found; static attributes give kInvalidParameter.
    auto it = std::find_if(d.begin(), d.end(), [&](const kivhost::AttributePtr& a) { return a == attr.kivData(); });
    if (it == d.end()) return MS::kInvalidParameter;
    d.erase(it);
    return MS::kSuccess;
}

MPxNode* MFnDependencyNode::userNode(MStatus* rs) const
{
    Node* n = nodeIn(object_);
    // A node without a user object returns null with kFailure; the pointer is owned by the node
    // and is not kept alive by the caller.
    setStatus(rs, n && n->user ? MS::kSuccess : MS::kFailure);
    return n ? n->user.get() : nullptr;
}

// ---- MItDependencyNodes

MItDependencyNodes::MItDependencyNodes(MFn::Type filter, MStatus* rs)
{
    // Takes the snapshot at once, so nodes created after this call are not visited.
    reset(filter);
    setStatus(rs, MS::kSuccess);
}

MStatus MItDependencyNodes::reset(MFn::Type filter)
{
    nodes_.clear();
    pos_ = 0;
    for (auto& n : Scene::get().nodes())
        if (filter == MFn::kInvalid || n->hasFn(filter)) nodes_.push_back(MObject(n));
    return MS::kSuccess;
}

bool MItDependencyNodes::isDone(MStatus* rs) const
{
    setStatus(rs, MS::kSuccess);
    return pos_ >= nodes_.size();
}

// Returns kFailure once past the end, so callers must check isDone() before next().
MStatus MItDependencyNodes::next()
{
    if (pos_ >= nodes_.size()) return MS::kFailure;
    ++pos_;
    // Nodes deleted during the walk are skipped.
    while (pos_ < nodes_.size() && !kivhost::nodeOf(nodes_[pos_])) ++pos_;
    return MS::kSuccess;
}

MObject MItDependencyNodes::thisNode(MStatus* rs) const
{
    if (pos_ >= nodes_.size()) {
        setStatus(rs, MS::kFailure);
        return MObject();
    }
    setStatus(rs, MS::kSuccess);
    return nodes_[pos_];
}

// ---- MItDependencyGraph

MItDependencyGraph::MItDependencyGraph(MPlug& rootPlug, MFn::Type filter, Direction direction, Traversal traversal,
                                       Level level, MStatus* rs)
    : rootPlug_(rootPlug), fromPlug_(true), filter_(filter), direction_(direction), traversal_(traversal), level_(level)
{
    // A null plug skips build(), so the item list stays as it was set up and the status is
    // kInvalidParameter.
    if (rootPlug.isNull()) {
        setStatus(rs, MS::kInvalidParameter);
        return;
    }
    // The walk still runs node to node; fromPlug_ only narrows which connections may be taken on
    // the first step.
    rootNode_ = rootPlug.node();
    build();
    setStatus(rs, MS::kSuccess);
}

MItDependencyGraph::MItDependencyGraph(MObject& rootNode, MFn::Type filter, Direction direction, Traversal traversal,
                                       Level level, MStatus* rs)
    : rootNode_(rootNode), fromPlug_(false), filter_(filter), direction_(direction), traversal_(traversal), level_(level)
{
    if (!kivhost::nodeOf(rootNode)) {
        setStatus(rs, MS::kInvalidParameter);
        return;
    }
    build();
    setStatus(rs, MS::kSuccess);
}

// Computes the whole visit order up front into items_ and rewinds pos_; each Item holds the
// reached node, the plug it was reached by, and the plug on the previous node. Each node appears
// at most once because seen is shared across the walk and starts with the root.
void MItDependencyGraph::build()
{
    items_.clear();
    pos_ = 0;
    Node* root = kivhost::nodeOf(rootNode_);
    if (!root) return;
    auto passes = [&](const MObject& n) { return filter_ == MFn::kInvalid || n.hasFn(filter_); };
    // Plugs below (or equal to) the root plug, for the first step of a walk from a plug.
    auto underRoot = [&](const MPlug& p) {
        // Applies only when walking from a plug, and only to plugs on the root node itself.
        if (!fromPlug_ || kivhost::plugNode(p) != root) return false;
        auto& rp = rootPlug_.kivPath();
        auto& pp = p.kivPath();
        // Prefix test on plug paths: a root plug with path [a] accepts plugs [a] and [a, b] but
        // not [c].
        return pp.size() >= rp.size() && std::equal(rp.begin(), rp.end(), pp.begin());
    };
    std::set<Node*> seen{root};
    std::deque<Item> work;
    // The root is listed first when it passes the filter, with a null previous plug; it is
    // expanded whether it passes or not.
    if (passes(rootNode_)) items_.push_back({rootNode_, rootPlug_, MPlug()});
    // Scans every scene connection for ones touching the current node; for an upstream walk the
    // near end is the destination and the far end the source, and the reverse downstream.
    auto expand = [&](const Item& from, bool first) {
        Node* n = kivhost::nodeOf(from.node);
        std::vector<Item> found;
        for (auto& c : Scene::get().connections()) {
            const MPlug& near = direction_ == kUpstream ? c.destination : c.source;
            const MPlug& far = direction_ == kUpstream ? c.source : c.destination;
            if (kivhost::plugNode(near) != n) continue;
            if (first && fromPlug_ && !underRoot(near)) continue;
            Node* m = kivhost::plugNode(far);
            // Nodes are marked seen as soon as they are found, before expansion, so siblings
            // returned together cannot be rediscovered through each other.
            if (!m || seen.count(m)) continue;
            seen.insert(m);
            // The far plug becomes the item's plug and the near plug its previous plug.
            found.push_back({far.kivNode(), far, near});
        }
        return found;
    };
    // Breadth-first: a queue; depth-first: recursion in connection order.
    if (traversal_ == kBreadthFirst) {
        // first is true only while expanding the root, so the plug restriction affects just the
        // first step.
        bool first = true;
        work.push_back({rootNode_, rootPlug_, MPlug()});
        while (!work.empty()) {
            Item item = work.front();
            work.pop_front();
            for (auto& f : expand(item, first)) {
                bool ok = passes(f.node);
                if (ok) items_.push_back(f);
                // With pruning, a node that fails the filter is not expanded further. Example:
                // downstream chain A->B->C with a filter matching only C: pruning drops B and so
                // never reaches C; without pruning B is walked through and C is listed.
                if (ok || !pruning_) work.push_back(f);
            }
            first = false;
        }
    } else {
        // Depth-first lists nodes in pre-order following connection order; recursion depth grows
        // with the length of the longest chain reached.
        std::function<void(const Item&, bool)> visit = [&](const Item& item, bool first) {
            for (auto& f : expand(item, first)) {
                bool ok = passes(f.node);
                if (ok) items_.push_back(f);
                if (ok || !pruning_) visit(f, false);
            }
        };
        visit({rootNode_, rootPlug_, MPlug()}, true);
    }
}

MObject MItDependencyGraph::currentItem(MStatus* rs)
{
    if (pos_ >= items_.size()) {
        setStatus(rs, MS::kFailure);
        return MObject();
    }
    setStatus(rs, MS::kSuccess);
    // Returns kFailure and a null object once the walk is exhausted.
    return items_[pos_].node;
}

MPlug MItDependencyGraph::thisPlug(MStatus* rs)
{
    if (pos_ >= items_.size()) {
        setStatus(rs, MS::kFailure);
        return MPlug();
    }
    setStatus(rs, MS::kSuccess);
    return items_[pos_].plug;
}

MPlug MItDependencyGraph::previousPlug(MStatus* rs)
{
    if (pos_ >= items_.size()) {
        setStatus(rs, MS::kFailure);
        return MPlug();
    }
    setStatus(rs, MS::kSuccess);
    // The root item's previous plug is null.
    return items_[pos_].previous;
}

bool MItDependencyGraph::isDone(MStatus* rs)
{
    setStatus(rs, MS::kSuccess);
    return pos_ >= items_.size();
}

MStatus MItDependencyGraph::next()
{
    if (pos_ >= items_.size()) return MS::kFailure;
    ++pos_;
    return MS::kSuccess;
}

MStatus MItDependencyGraph::reset()
{
    // Rebuilds from the current scene, so connections made since construction are picked up.
    build();
    return MS::kSuccess;
}

MObject MItDependencyGraph::rootNode(MStatus* rs)
{
    setStatus(rs, MS::kSuccess);
    return rootNode_;
}

void MItDependencyGraph::disablePruningOnFilter()
{
    pruning_ = false;
    // Each pruning or filter change rebuilds the walk at once and rewinds to the first item.
    build();
}

void MItDependencyGraph::enablePruningOnFilter()
{
    pruning_ = true;
    build();
}

MStatus MItDependencyGraph::setCurrentFilter(MFn::Type filter)
{
    filter_ = filter;
    build();
    return MS::kSuccess;
}

// ---- MFnSet

MFnSet::MFnSet(MObject& object, MStatus* rs)
{
    // Requires an object with the kSet function set; anything else leaves the function set
    // detached.
    MStatus s = attach(object, MFn::kSet);
    if (rs) *rs = s;
}
MFnSet::MFnSet(const MObject& object, MStatus* rs)
{
    MStatus s = attach(object, MFn::kSet);
    if (rs) *rs = s;
}
MStatus MFnSet::setObject(MObject& object) { return attach(object, MFn::kSet); }
MStatus MFnSet::setObject(const MObject& object) { return attach(object, MFn::kSet); }

MFnSet::Restriction MFnSet::restriction(MStatus* rs) const
{
    Node* n = nodeIn(object_);
    setStatus(rs, n ? MS::kSuccess : MS::kFailure);
    // Shading-engine sets report kRenderableOnly; every other set, and a detached function set,
    // reports kNone.
    return n && n->hasFn(MFn::kShadingEngine) ? kRenderableOnly : kNone;
}

// The bool argument is ignored and the list is cleared first. Non-DAG members come back as
// dependency nodes; a DAG member expands to every path to its node, or only the path at its
// recorded instance index when that is 0 or more. Example: a shape under two transforms stored
// with instance 1 yields only the second path.
MStatus MFnSet::getMembers(MSelectionList& members, bool) const
{
    members.clear();
    Node* n = nodeIn(object_);
    if (!n) return MS::kFailure;
    for (auto& m : n->members) {
        if (!m.node->isDag()) {
            members.add(MObject(Scene::get().shared(m.node)));
            continue;
        }
        auto paths = Scene::get().pathsTo(m.node);
        for (size_t i = 0; i < paths.size(); ++i) {
            if (m.instance >= 0 && static_cast<int>(i) != m.instance) continue;
            MDagPath path;
            for (Node* x : paths[i]) path.kivNodes().push_back(MObject(Scene::get().shared(x)));
            // A non-empty face list becomes a polygon component; adding through
            // MSelectionList::add merges it with an existing entry for the same path.
            members.add(path, m.faces.empty() ? MObject() : kivhost::makeComponent(MFn::kMeshPolygonComponent, m.faces));
        }
    }
    return MS::kSuccess;
}

MStatus MFnSet::addMember(const MDagPath& path, const MObject& component)
{
    Node* set = nodeIn(object_);
    Node* shape = kivhost::nodeOf(path.node());
    if (!set || !shape) return MS::kInvalidParameter;
    std::vector<int> faces;
    // Any Component's indices are taken, whatever its type; a null or non-component object means
    // the whole shape.
    if (auto* c = dynamic_cast<kivhost::Component*>(component.kivData().get())) faces = c->indices;
    if (set->hasFn(MFn::kShadingEngine)) {
        // Shading engines go through Scene::assign, which gets the instance number only for
        // instanced paths and -1 otherwise; other sets just append a record, with no check for an
        // existing one.
        Scene::get().assign(set, shape, faces, path.isInstanced() ? static_cast<int>(path.instanceNumber()) : -1);
    } else {
        set->members.push_back({shape, -1, faces});
    }
    return MS::kSuccess;
}

MStatus MFnSet::addMember(const MObject& object)
{
    Node* set = nodeIn(object_);
    Node* n = kivhost::nodeOf(object);
    if (!set || !n) return MS::kInvalidParameter;
    // DAG nodes are added through their first path with no component, so shading engines still go
    // through Scene::assign.
    if (n->isDag()) return addMember(kivhost::firstPath(n), MObject());
    set->members.push_back({n, -1, {}});
    return MS::kSuccess;
}

MStatus MFnSet::removeMember(const MDagPath& path, const MObject&)
{
    Node* set = nodeIn(object_);
    Node* n = kivhost::nodeOf(path.node());
    if (!set || !n) return MS::kInvalidParameter;
    auto& m = set->members;
    // Removes every record for the node, whatever component or instance it holds; the component
    // argument is ignored.
    m.erase(std::remove_if(m.begin(), m.end(), [&](const kivhost::SetMember& x) { return x.node == n; }), m.end());
    return MS::kSuccess;
}

bool MFnSet::isMember(const MDagPath& path, const MObject&, MStatus* rs) const
{
    Node* set = nodeIn(object_);
    Node* n = kivhost::nodeOf(path.node());
    setStatus(rs, set && n ? MS::kSuccess : MS::kInvalidParameter);
    if (!set || !n) return false;
    // Matches on node alone, so a set holding only some faces of the shape still counts it as a
    // member.
    for (auto& m : set->members)
        if (m.node == n) return true;
    return false;
}

bool MFnSet::isMember(const MObject& object, MStatus* rs) const
{
    Node* n = kivhost::nodeOf(object);
    // DAG objects go through their first path, which resolves to the same node, so the result
    // matches the path overload.
    if (n && n->isDag()) return isMember(kivhost::firstPath(n), MObject(), rs);
    Node* set = nodeIn(object_);
    setStatus(rs, set && n ? MS::kSuccess : MS::kInvalidParameter);
    if (!set || !n) return false;
    for (auto& m : set->members)
        if (m.node == n) return true;
    return false;
}

// ---- Selection strings

namespace kivhost {

// Glob match where '?' takes one character and '*' any run, case-sensitive and with no escapes; on
// a mismatch it backtracks to the last '*' and lets it take one more character. Example: "abc"
// against "a*c": '*' first takes nothing, 'b' fails against 'c', the star takes "b", then 'c'
// matches and the pattern ends, so true.
bool matchesPattern(const std::string& name, const std::string& pattern)
{
    size_t n = 0, p = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

MObject makeComponent(MFn::Type type, std::vector<int> indices)
{
    // Indices are sorted and deduplicated, so {3, 1, 3} becomes {1, 3}; toggle and the set lookups
    // rely on this order.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    auto c = std::make_shared<Component>();
    c->type = type;
    c->indices = std::move(indices);
    return MObject(c);
}

MDagPath firstPath(Node* node)
{
    MDagPath path;
    // Null and non-DAG nodes get an empty path, which the selection code treats as "not a DAG
    // item".
    if (!node || !node->isDag()) return path;
    auto paths = Scene::get().pathsTo(node);
    // Only the first path that Scene::pathsTo gives is used, so instanced nodes always resolve to
    // that path.
    for (Node* x : paths.front()) path.kivNodes().push_back(MObject(Scene::get().shared(x)));
    return path;
}

namespace {
// The mesh shape of a node: itself, or the first mesh child of a transform.
Node* meshOf(Node* node)
{
    // A node carrying a mesh is its own shape.
    if (node->mesh) return node;
    for (Node* c : node->children)
        if (c->mesh) {
            std::vector<double> io;
            // Prefers a mesh child whose intermediateObject reads 0; a child whose value cannot be
            // read is not preferred.
            if (Scene::get().getNumbers(c, "intermediateObject", io) && !io.empty() && io[0] == 0.0) return c;
        }
    // Fallback: any mesh child, so a transform whose meshes are all intermediate still resolves.
    for (Node* c : node->children)
        if (c->mesh) return c;
    return nullptr;
}
}  // namespace

// Splits at the first dot into an object part and a rest; "a.b.c" gives object "a" and plug path
// "b.c". Matched items are appended to items; on failure error holds a message and false is
// returned.
bool parseSelection(const std::string& text, std::vector<MSelectionList::Item>& items, std::string& error)
{
    Scene& scene = Scene::get();
    std::string objectPart = text, rest;
    auto dot = text.find('.');
    if (dot != std::string::npos) {
        objectPart = text.substr(0, dot);
        rest = text.substr(dot + 1);
    }
    std::vector<NodePtr> nodes;
    // A '*' or '?' in the object part matches against every scene node name in scene order;
    // otherwise it is one exact lookup.
    if (objectPart.find_first_of("*?") != std::string::npos) {
        for (auto& n : scene.nodes())
            if (matchesPattern(n->name, objectPart)) nodes.push_back(n);
    } else if (NodePtr n = scene.find(objectPart)) {
        nodes.push_back(n);
    }
    if (nodes.empty()) {
        error = "No object matches name: " + text;
        return false;
    }
    for (auto& n : nodes) {
        MSelectionList::Item item;
        item.node = MObject(n);
        item.path = firstPath(n.get());
        // With nothing after the dot, the item is the node plus its first path, if it has one.
        if (rest.empty()) {
            items.push_back(item);
            continue;
        }
        // A rest starting with "f[" or "vtx[" and ending in ']' is a face or vertex range; any
        // other rest is taken as a plug path.
        bool face = rest.rfind("f[", 0) == 0, vertex = rest.rfind("vtx[", 0) == 0;
        if ((face || vertex) && rest.back() == ']') {
            // Components are resolved on the mesh shape, so selecting a transform's faces yields
            // an item for its shape.
            Node* shape = meshOf(n.get());
            if (!shape) {
                error = "'" + n->name + "' has no mesh for the component " + text;
                return false;
            }
            // Takes the text between the first '[' and the trailing ']'; "f[2:4]" gives "2:4".
            std::string range = rest.substr(rest.find('[') + 1);
            range.pop_back();
            int first = -1, last = -1;
            try {
                size_t used = 0;
                auto colon = range.find(':');
                first = std::stoi(range.substr(0, colon), &used);
                // stoi stops at the first non-digit, so the used count rejects trailing text such
                // as "2x"; an empty second half as in "2:" makes stoi throw, which is caught
                // below.
                if (used != (colon == std::string::npos ? range.size() : colon)) throw std::invalid_argument(range);
                last = first;
                if (colon != std::string::npos) {
                    std::string second = range.substr(colon + 1);
                    last = std::stoi(second, &used);
                    if (used != second.size()) throw std::invalid_argument(range);
                }
            } catch (const std::exception&) {
                error = "Invalid component index: " + text;
                return false;
            }
            // The index limit is the face count for faces and the point count for vertices.
            int count = face ? shape->mesh->faceCount() : static_cast<int>(shape->mesh->points.size());
            // Allowed indices run from 0 to count-1 and the range may not run backwards. Example:
            // on a 6-face shape, "f[2:4]" gives faces 2, 3, 4, while "f[6]" or "f[4:2]" fails.
            if (first < 0 || last < first || last >= count) {
                error = std::string(face ? "Face" : "Vertex") + " index out of range: " + text + " (" + shape->name +
                        " has " + std::to_string(count) + ")";
                return false;
            }
            std::vector<int> indices;
            for (int i = first; i <= last; ++i) indices.push_back(i);
            item.node = MObject(scene.shared(shape));
            item.path = firstPath(shape);
            // The range is expanded to every index, so "f[2:4]" stores {2, 3, 4}.
            item.component = makeComponent(face ? MFn::kMeshPolygonComponent : MFn::kMeshVertComponent, indices);
            items.push_back(item);
            continue;
        }
        MPlug plug;
        if (!scene.plugOnNode(n, rest, plug, error)) {
            // The plug error from the Scene is replaced with the same message used for an unknown
            // object.
            error = "No object matches name: " + text;
            return false;
        }
        item.plug = plug;
        items.push_back(item);
    }
    return true;
}

}  // namespace kivhost

// ---- MSelectionList

namespace {
// With a path, items match by path equality; without one, only path-less items with the same node
// match.
bool sameObject(const MSelectionList::Item& a, const MDagPath& path, const MObject& node)
{
    if (path.length() > 0) return a.path == path;
    return a.path.length() == 0 && a.node == node;
}

std::vector<int> indicesOf(const MObject& comp)
{
    // A null object or one that is not a Component yields no indices.
    auto* c = dynamic_cast<kivhost::Component*>(comp.kivData().get());
    return c ? c->indices : std::vector<int>();
}
}  // namespace

// The bool argument is ignored and an empty path is rejected.
MStatus MSelectionList::add(const MDagPath& path, const MObject& component, bool)
{
    if (path.length() == 0) return MS::kInvalidParameter;
    for (auto& item : items_) {
        if (!sameObject(item, path, MObject())) continue;
        // Adding the same whole object twice is a no-op; a whole-object entry and a component
        // entry for one path are kept as separate items.
        if (component.isNull() && item.component.isNull()) return MS::kSuccess;
        // Components of the same type on the same path are merged into one sorted set. Example:
        // existing f{1, 2} plus f{2, 5} gives f{1, 2, 5}.
        if (!component.isNull() && !item.component.isNull() && component.apiType() == item.component.apiType()) {
            auto merged = indicesOf(item.component);
            auto more = indicesOf(component);
            merged.insert(merged.end(), more.begin(), more.end());
            item.component = kivhost::makeComponent(component.apiType(), merged);
            return MS::kSuccess;
        }
    }
    // The stored node is the path's end node; components of other types on the same path get their
    // own item.
    items_.push_back({path.node(), path, component, MPlug()});
    return MS::kSuccess;
}

MStatus MSelectionList::add(const MObject& object, bool)
{
    Node* n = kivhost::nodeOf(object);
    if (!n) return MS::kInvalidParameter;
    // DAG nodes are stored as their first path, so later lookups by path find them.
    if (n->isDag()) return add(kivhost::firstPath(n));
    for (auto& item : items_)
        if (sameObject(item, MDagPath(), object) && item.plug.isNull()) return MS::kSuccess;
    items_.push_back({object, MDagPath(), MObject(), MPlug()});
    return MS::kSuccess;
}

MStatus MSelectionList::add(const MString& matchString, bool)
{
    std::vector<Item> found;
    std::string error;
    // A parse failure leaves the list untouched; the parser's message is dropped.
    if (!kivhost::parseSelection(matchString.asChar(), found, error)) return MS::kInvalidParameter;
    // Each parsed item goes through the typed add for its kind, so merging rules apply; their
    // return values are ignored.
    for (auto& item : found) {
        if (!item.plug.isNull())
            add(item.plug);
        else if (item.path.length() > 0)
            add(item.path, item.component);
        else
            add(item.node);
    }
    return MS::kSuccess;
}

MStatus MSelectionList::add(const MPlug& plug, bool)
{
    if (plug.isNull()) return MS::kInvalidParameter;
    // Plugs are appended with no duplicate check.
    items_.push_back({plug.node(), MDagPath(), MObject(), plug});
    return MS::kSuccess;
}

MStatus MSelectionList::toggle(const MDagPath& path, const MObject& component)
{
    if (path.length() == 0) return MS::kInvalidParameter;
    // Toggling removes what matches and adds what does not, following the same matching as add().
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (!sameObject(*it, path, MObject())) continue;
        if (component.isNull() && it->component.isNull()) {
            items_.erase(it);
            return MS::kSuccess;
        }
        if (!component.isNull() && !it->component.isNull() && component.apiType() == it->component.apiType()) {
            auto have = indicesOf(it->component);
            std::vector<int> result;
            auto more = indicesOf(component);
            // Keeps indices found in exactly one of the two sorted lists, which
            // set_symmetric_difference requires to be sorted. Example: existing {1, 2, 3} toggled
            // with {3, 4} gives {1, 2, 4}.
            std::set_symmetric_difference(have.begin(), have.end(), more.begin(), more.end(), std::back_inserter(result));
            // When the toggle cancels every index, the whole item is removed.
            if (result.empty())
                items_.erase(it);
            else
                it->component = kivhost::makeComponent(component.apiType(), result);
            return MS::kSuccess;
        }
    }
    return add(path, component);
}

MStatus MSelectionList::merge(const MSelectionList& other, MergeStrategy strategy)
{
    for (auto& item : other.items_) {
        // XOR applies only to DAG items; other items in an XOR merge fall through to the plain add
        // branches below.
        if (strategy == kXORWithList && item.path.length() > 0) {
            toggle(item.path, item.component);
        } else if (strategy == kRemoveFromList) {
            // Removal drops every item with the same node and path, whatever its component or
            // plug.
            items_.erase(std::remove_if(items_.begin(), items_.end(),
                                        [&](const Item& x) { return x.node == item.node && x.path == item.path; }),
                         items_.end());
        } else if (!item.plug.isNull()) {
            add(item.plug);
        } else if (item.path.length() > 0) {
            add(item.path, item.component);
        } else {
            add(item.node);
        }
    }
    return MS::kSuccess;
}

MStatus MSelectionList::remove(unsigned int index)
{
    if (index >= items_.size()) return MS::kInvalidParameter;
    items_.erase(items_.begin() + index);
    return MS::kSuccess;
}

MStatus MSelectionList::clear()
{
    items_.clear();
    return MS::kSuccess;
}

bool MSelectionList::isEmpty(MStatus* rs) const
{
    setStatus(rs, MS::kSuccess);
    return items_.empty();
}

unsigned int MSelectionList::length(MStatus* rs) const
{
    setStatus(rs, MS::kSuccess);
    return static_cast<unsigned int>(items_.size());
}

MStatus MSelectionList::getDependNode(unsigned int index, MObject& node) const
{
    if (index >= items_.size()) return MS::kInvalidParameter;
    // For a plug item this is the plug's node.
    node = items_[index].node;
    return MS::kSuccess;
}

MStatus MSelectionList::getDagPath(unsigned int index, MDagPath& path, MObject& component) const
{
    if (index >= items_.size()) return MS::kInvalidParameter;
    // Items without a path, such as plain dependency nodes or plugs, give kFailure rather than an
    // empty path.
    if (items_[index].path.length() == 0) return MS::kFailure;
    path = items_[index].path;
    // The address test skips writing when the caller passed the shared kNullObj sentinel, so that
    // static object is never overwritten.
    if (&component != &MObject::kNullObj) component = items_[index].component;
    return MS::kSuccess;
}

MStatus MSelectionList::getPlug(unsigned int index, MPlug& plug) const
{
    if (index >= items_.size()) return MS::kInvalidParameter;
    if (items_[index].plug.isNull()) return MS::kFailure;
    plug = items_[index].plug;
    return MS::kSuccess;
}

// Produces one string per plug, one per whole object, and one per run of consecutive component
// indices; items whose node no longer resolves are skipped.
MStatus MSelectionList::getSelectionStrings(MStringArray& strings) const
{
    strings.clear();
    for (auto& item : items_) {
        if (!item.plug.isNull()) {
            strings.append(item.plug.name());
            continue;
        }
        Node* n = kivhost::nodeOf(item.node);
        if (!n) continue;
        // DAG items use the shortest unique path name; others use the node name.
        std::string name = item.path.length() > 0 ? item.path.partialPathName().asChar() : n->name;
        auto indices = indicesOf(item.component);
        if (indices.empty()) {
            strings.append(MString(name));
            continue;
        }
        // Only vertex components print as ".vtx["; every other component type prints as ".f[".
        const char* kind = item.component.apiType() == MFn::kMeshVertComponent ? ".vtx[" : ".f[";
        // Runs of consecutive indices are written as ranges, as the host lists them.
        for (size_t i = 0; i < indices.size();) {
            size_t j = i;
            while (j + 1 < indices.size() && indices[j + 1] == indices[j] + 1) ++j;
            std::string s = name + kind + std::to_string(indices[i]);
            // Example: faces {1, 2, 3, 7} on "shapeA" give "shapeA.f[1:3]" and "shapeA.f[7]".
            if (j > i) s += ":" + std::to_string(indices[j]);
            strings.append(MString(s + "]"));
            i = j + 1;
        }
    }
    return MS::kSuccess;
}

bool MSelectionList::hasItem(const MDagPath& path, const MObject&, MStatus* rs) const
{
    setStatus(rs, MS::kSuccess);
    for (auto& item : items_)
        if (item.path == path) return true;
    return false;
}

bool MSelectionList::hasItem(const MObject& object, MStatus* rs) const
{
    setStatus(rs, MS::kSuccess);
    for (auto& item : items_)
        if (item.node == object) return true;
    return false;
}

// ---- MItSelectionList

MItSelectionList::MItSelectionList(const MSelectionList& list, MFn::Type filter, MStatus* rs)
    : list_(list), filter_(filter)
{
    // Positions on the first item passing the filter, so an iterator whose filter excludes every
    // item starts out done.
    skipFiltered();
    setStatus(rs, MS::kSuccess);
}

bool MItSelectionList::passes(const MSelectionList::Item& item) const
{
    if (filter_ == MFn::kInvalid) return true;
    // DAG items are tested through their path's hasFn; other items through the node.
    if (item.path.length() > 0) return item.path.hasFn(filter_);
    return item.node.hasFn(filter_);
}

void MItSelectionList::skipFiltered()
{
    while (pos_ < list_.kivItems().size() && !passes(list_.kivItems()[pos_])) ++pos_;
}

bool MItSelectionList::isDone(MStatus* rs)
{
    setStatus(rs, MS::kSuccess);
    return pos_ >= list_.kivItems().size();
}

MStatus MItSelectionList::next()
{
    if (pos_ >= list_.kivItems().size()) return MS::kFailure;
    ++pos_;
    // Skips items that fail the filter, so the iterator only ever rests on passing items or the
    // end.
    skipFiltered();
    return MS::kSuccess;
}

MStatus MItSelectionList::reset()
{
    pos_ = 0;
    skipFiltered();
    return MS::kSuccess;
}

MStatus MItSelectionList::setFilter(MFn::Type filter)
{
    filter_ = filter;
    // A new filter restarts from the first passing item.
    return reset();
}

MStatus MItSelectionList::getDagPath(MDagPath& path, MObject& component)
{
    if (pos_ >= list_.kivItems().size()) return MS::kFailure;
    auto& item = list_.kivItems()[pos_];
    if (item.path.length() == 0) return MS::kFailure;
    path = item.path;
    // Same sentinel test as MSelectionList::getDagPath.
    if (&component != &MObject::kNullObj) component = item.component;
    return MS::kSuccess;
}

// Passes the sentinel so no component is written.
MStatus MItSelectionList::getDagPath(MDagPath& path) { return getDagPath(path, MObject::kNullObj); }

MStatus MItSelectionList::getDependNode(MObject& node)
{
    if (pos_ >= list_.kivItems().size()) return MS::kFailure;
    node = list_.kivItems()[pos_].node;
    return MS::kSuccess;
}

MStatus MItSelectionList::getPlug(MPlug& plug)
{
    // Fails at the end or when the current item is not a plug.
    if (pos_ >= list_.kivItems().size() || list_.kivItems()[pos_].plug.isNull()) return MS::kFailure;
    plug = list_.kivItems()[pos_].plug;
    return MS::kSuccess;
}

bool MItSelectionList::hasComponents(MStatus* rs) const
{
    setStatus(rs, MS::kSuccess);
    return pos_ < list_.kivItems().size() && !list_.kivItems()[pos_].component.isNull();
}

MItSelectionList::selItemType MItSelectionList::itemType(MStatus* rs)
{
    if (pos_ >= list_.kivItems().size()) {
        setStatus(rs, MS::kFailure);
        return kUnknownItem;
    }
    setStatus(rs, MS::kSuccess);
    auto& item = list_.kivItems()[pos_];
    // A plug item is reported as a plug even when its node is a DAG node.
    if (!item.plug.isNull()) return kPlugSelectionItem;
    return item.path.length() > 0 ? kDagSelectionItem : kDNselectionItem;
}

MStatus MItSelectionList::getStrings(MStringArray& strings)
{
    if (pos_ >= list_.kivItems().size()) return MS::kFailure;
    // Builds a one-item temporary list to reuse the string formatting; a plug item has no path and
    // is re-added by its node, so it prints as the node's name, not the plug's.
    MSelectionList one;
    auto& item = list_.kivItems()[pos_];
    if (item.path.length() > 0)
        one.add(item.path, item.component);
    else
        one.add(item.node);
    return one.getSelectionStrings(strings);
}

// ---- MGlobal

namespace {
MStatus runMel(const MString& command, kivhost::mel::Value& result)
{
    std::string error;
    // On failure the interpreter's error is printed with an "// Error: " prefix and only kFailure
    // is returned to the caller.
    if (!kivhost::mel::execute(command.asChar(), result, error)) {
        kivhost::mel::writeOutput("// Error: " + error + "\n");
        return MS::kFailure;
    }
    return MS::kSuccess;
}
}  // namespace

MGlobal::MMayaState MGlobal::mayaState(MStatus* rs)
{
    setStatus(rs, MS::kSuccess);
    // Always reports batch mode.
    return kBatch;
}

// The two bool flags are ignored in every executeCommand overload, and the result is discarded.
MStatus MGlobal::executeCommand(const MString& command, bool, bool)
{
    kivhost::mel::Value v;
    return runMel(command, v);
}

MStatus MGlobal::executeCommand(const MString& command, MString& result, bool, bool)
{
    kivhost::mel::Value v;
    MStatus s = runMel(command, v);
    // result is assigned only on success; on failure it keeps its old value.
    if (s) result = MString(v.asString());
    return s;
}

MStatus MGlobal::executeCommand(const MString& command, int& result, bool, bool)
{
    kivhost::mel::Value v;
    MStatus s = runMel(command, v);
    if (s) result = v.asInt();
    return s;
}

MStatus MGlobal::executeCommand(const MString& command, double& result, bool, bool)
{
    kivhost::mel::Value v;
    MStatus s = runMel(command, v);
    if (s) result = v.asDouble();
    return s;
}

MStatus MGlobal::executeCommand(const MString& command, MStringArray& result, bool, bool)
{
    kivhost::mel::Value v;
    MStatus s = runMel(command, v);
    if (!s) return s;
    // The array is cleared only after a successful run; a result with no value gives an empty
    // array.
    result.clear();
    if (v.type != kivhost::mel::Value::Type::None)
        for (auto& x : v.asStringArray()) result.append(MString(x));
    return s;
}

MStatus MGlobal::executeCommand(const MString& command, MIntArray& result, bool, bool)
{
    kivhost::mel::Value v;
    MStatus s = runMel(command, v);
    if (!s) return s;
    result.clear();
    // Int arrays are copied; float arrays are truncated toward zero by the cast, so 2.7 gives 2
    // and -2.7 gives -2; any other non-empty value becomes a one-element array through asInt.
    if (v.type == kivhost::mel::Value::Type::IntArray)
        for (int x : v.ia) result.append(x);
    else if (v.type == kivhost::mel::Value::Type::FloatArray)
        for (double x : v.fa) result.append(static_cast<int>(x));
    else if (v.type != kivhost::mel::Value::Type::None)
        result.append(v.asInt());
    return s;
}

MStatus MGlobal::executeCommand(const MString& command, MDoubleArray& result, bool, bool)
{
    kivhost::mel::Value v;
    MStatus s = runMel(command, v);
    if (!s) return s;
    result.clear();
    // Ints are widened to doubles; any other non-empty scalar becomes one element through
    // asDouble.
    if (v.type == kivhost::mel::Value::Type::IntArray)
        for (int x : v.ia) result.append(x);
    else if (v.type == kivhost::mel::Value::Type::FloatArray)
        for (double x : v.fa) result.append(x);
    else if (v.type != kivhost::mel::Value::Type::None)
        result.append(v.asDouble());
    return s;
}

MString MGlobal::executeCommandStringResult(const MString& command, bool, bool, MStatus* rs)
{
    MString result;
    MStatus s = executeCommand(command, result);
    // On failure the returned string is empty, since result is default-constructed and only set on
    // success.
    if (rs) *rs = s;
    return result;
}

MStatus MGlobal::sourceFile(const MString& fileName)
{
    kivhost::mel::Value v;
    std::string error;
    // Errors print in the same "// Error: " form as commands.
    if (!kivhost::mel::executeFile(fileName.asChar(), v, error)) {
        kivhost::mel::writeOutput("// Error: " + error + "\n");
        return MS::kFailure;
    }
    return MS::kSuccess;
}

// Info text is written without a prefix; warnings and errors get "// Warning: " and "// Error: ".
void MGlobal::displayInfo(const MString& text) { kivhost::mel::writeOutput(std::string(text.asChar()) + "\n"); }
void MGlobal::displayWarning(const MString& text)
{
    kivhost::mel::writeOutput("// Warning: " + std::string(text.asChar()) + "\n");
}
void MGlobal::displayError(const MString& text)
{
    kivhost::mel::writeOutput("// Error: " + std::string(text.asChar()) + "\n");
}

MStatus MGlobal::getActiveSelectionList(MSelectionList& dest, bool)
{
    // Copies the scene's active selection into dest; the bool argument is ignored.
    dest = Scene::get().activeSelection();
    return MS::kSuccess;
}

MStatus MGlobal::setActiveSelectionList(const MSelectionList& src, ListAdjustment mode)
{
    MSelectionList& active = Scene::get().activeSelection();
    switch (mode) {
    case kReplaceList: active = src; break;
    case kXORWithList: active.merge(src, MSelectionList::kXORWithList); break;
    case kRemoveFromList: active.merge(src, MSelectionList::kRemoveFromList); break;
    // Every mode not listed above merges with the MSelectionList's default strategy.
    default: active.merge(src); break;
    }
    return MS::kSuccess;
}

MStatus MGlobal::clearSelectionList()
{
    Scene::get().activeSelection().clear();
    return MS::kSuccess;
}

MStatus MGlobal::selectByName(const MString& name, ListAdjustment mode)
{
    MSelectionList list;
    // A name that matches nothing leaves the active selection unchanged.
    if (!list.add(name)) return MS::kInvalidParameter;
    return setActiveSelectionList(list, mode);
}

MStatus MGlobal::getSelectionListByName(const MString& name, MSelectionList& list)
{
    // The list is cleared first, so an unmatched name leaves it empty.
    list.clear();
    return list.add(name) ? MS::kSuccess : MS::kInvalidParameter;
}

// For each item, a set counts when one of its member records names the item's node or one of its
// shape children. A whole-object item or a whole-object record always matches; otherwise the face
// lists must overlap. Example: item faces {2} matches a record with faces {2, 3} or {}, but not
// {0, 1}.
MStatus MGlobal::getAssociatedSets(const MSelectionList& list, MObjectArray& sets)
{
    sets.clear();
    Scene& scene = Scene::get();
    for (auto& item : list.kivItems()) {
        Node* n = kivhost::nodeOf(item.node);
        if (!n) continue;
        std::vector<Node*> candidates{n};
        for (Node* c : n->children)
            if (c->type->shape) candidates.push_back(c);
        auto wanted = indicesOf(item.component);
        for (auto& s : scene.nodes()) {
            if (!s->hasFn(MFn::kSet)) continue;
            bool member = false;
            for (auto& m : s->members) {
                if (std::find(candidates.begin(), candidates.end(), m.node) == candidates.end()) continue;
                if (wanted.empty() || m.faces.empty()) member = true;
                for (int f : wanted)
                    if (std::binary_search(m.faces.begin(), m.faces.end(), f)) member = true;
            }
            if (!member) continue;
            bool listed = false;
            // Each set is listed once, in the order first found across items and scene nodes.
            for (unsigned i = 0; i < sets.length(); ++i) listed = listed || sets[i] == MObject(s);
            if (!listed) sets.append(MObject(s));
        }
    }
    return MS::kSuccess;
}
