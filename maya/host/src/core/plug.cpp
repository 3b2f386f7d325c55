// Plugs: parsing attribute paths, connections, DG evaluation and the MPlug class.
#include "core/scene.h"

#include <maya/MAngle.h>
#include <maya/MDistance.h>
#include <maya/MGlobal.h>
#include <maya/MIntArray.h>
#include <maya/MPlugArray.h>
#include <maya/MTime.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>
#include <string_view>

namespace kivhost {

bool computePlug(Node* node, const MPlug& plug, MStatus& status);  // datablock.cpp
void recycleState(std::shared_ptr<DataHandleState>&& state);        // datablock.cpp

Node* nodeOf(const MObject& object)
{
    ObjectData* data = object.kivData().get();
    if (!data || data->family() != ObjectData::Family::Node) return nullptr;
    auto* n = static_cast<Node*>(data);
    return n->alive ? n : nullptr;
}

Attribute* attributeOf(const MObject& object)
{
    ObjectData* data = object.kivData().get();
    return data && data->family() == ObjectData::Family::Attribute ? static_cast<Attribute*>(data) : nullptr;
}

Node* plugNode(const MPlug& plug) { return nodeOf(plug.kivNode()); }

Attribute* plugAttribute(const MPlug& plug)
{
    return plug.kivPath().empty() ? nullptr : attributeOf(plug.kivPath().back().attribute);
}

namespace {
// Steps from the top-level attribute down to attr, all without indices.
std::vector<MPlug::Step> stepsTo(const Node* node, Attribute* attr)
{
    std::size_t depth = 0;
    for (Attribute* a = attr; a; a = a->parent) ++depth;
    std::vector<MPlug::Step> steps(depth);
    for (Attribute* a = attr; a; a = a->parent) steps[--depth].attribute = MObject(node->attributePtr(a));
    return steps;
}

// Appends the canonical path of the plug to out, without building temporary strings: plug
// reads and writes look values up by it many times per rendered pixel.
void appendPlugPath(const MPlug& plug, std::string& out)
{
    bool first = true;
    for (auto& step : plug.kivPath()) {
        if (!first) out += '.';
        first = false;
        Attribute* a = attributeOf(step.attribute);
        out += a ? std::string_view(a->longName) : std::string_view("?");
        if (step.index >= 0) {
            char digits[16];
            auto end = std::to_chars(digits, digits + sizeof digits, step.index).ptr;
            out += '[';
            out.append(digits, end);
            out += ']';
        }
    }
}

// The plug's canonical path in a buffer of this thread, valid until the next call.
const std::string& scratchPath(const MPlug& plug)
{
    thread_local std::string path;
    path.clear();
    appendPlugPath(plug, path);
    return path;
}
}  // namespace

std::string plugPath(const MPlug& plug)
{
    std::string s;
    appendPlugPath(plug, s);
    return s;
}

namespace {

// Steps from the top-level attribute down to attr, all without indices.

bool parseIndex(const std::string& part, std::string& name, int& index, std::string& error)
{
    index = -1;
    auto open = part.find('[');
    if (open == std::string::npos) {
        name = part;
        return !name.empty();
    }
    name = part.substr(0, open);
    if (part.back() != ']' || open + 2 > part.size() - 1) {
        error = "Invalid attribute index in '" + part + "'";
        return false;
    }
    std::string digits = part.substr(open + 1, part.size() - open - 2);
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        error = "Invalid attribute index in '" + part + "'";
        return false;
    }
    index = std::stoi(digits);
    return true;
}

bool isRounded(MFnNumericData::Type t)
{
    return t == MFnNumericData::kFloat || t == MFnNumericData::k2Float || t == MFnNumericData::k3Float;
}

bool isIntegral(MFnNumericData::Type t)
{
    switch (t) {
    case MFnNumericData::kBoolean:
    case MFnNumericData::kByte:
    case MFnNumericData::kChar:
    case MFnNumericData::kShort:
    case MFnNumericData::k2Short:
    case MFnNumericData::k3Short:
    case MFnNumericData::kInt:
    case MFnNumericData::k2Int:
    case MFnNumericData::k3Int: return true;
    default: return false;
    }
}

// Brings numbers to the attribute's precision: floats through single precision, integers
// truncated, booleans to 0/1.
void normalizeNumber(const Attribute* a, double& v)
{
    if (a->numericType == MFnNumericData::kBoolean)
        v = v != 0.0 ? 1.0 : 0.0;
    else if (isIntegral(a->numericType))
        v = std::trunc(v);
    else if (isRounded(a->numericType))
        v = static_cast<float>(v);
}

void normalize(const Attribute* a, std::vector<double>& numbers, std::size_t from = 0)
{
    for (std::size_t i = from; i < numbers.size(); ++i) normalizeNumber(a, numbers[i]);
}

int leafCount(const Attribute* a)
{
    if (a->leafCountShapes == attributeShapes()) return a->leafCountCache;
    int n = 0;
    if (a->isCompound())
        for (auto& c : a->children) n += leafCount(c.get());
    else
        n = a->kind == Attribute::Kind::Numeric ? a->valueCount() : 0;
    a->leafCountCache = n;
    a->leafCountShapes = attributeShapes();
    return n;
}

// Whether some attribute of the node's type affects the attribute or one of its ancestors:
// such a plug is an output that a plug-in node computes.
bool isOutput(const Node* node, const Attribute* attr)
{
    const auto& outputs = node->type->index().outputs;
    return !outputs.empty() && std::binary_search(outputs.begin(), outputs.end(), attr, std::less<const Attribute*>());
}

void fillKey(const MPlug& plug, PlugKey& key)
{
    key.steps.clear();
    key.steps.push_back({plug.kivNode().kivData().get(), -1});
    for (auto& step : plug.kivPath()) key.steps.push_back({step.attribute.kivData().get(), step.index});
}

PlugKey keyOf(const MPlug& plug)
{
    PlugKey key;
    key.steps.reserve(plug.kivPath().size() + 1);
    fillKey(plug, key);
    return key;
}

// The plug's key in a buffer of this thread, for lookups (valid until the next call).
PlugKey& scratchKey(const MPlug& plug)
{
    thread_local PlugKey key;
    fillKey(plug, key);
    return key;
}

// ---- Evaluation state shared by the readers and writers of plugs

// Changes that the fine-grained dirty marks do not follow (connections made or broken, nodes
// deleted, DAG values that world matrices derive from) start a new epoch: every computed
// output is dirty again.
std::uint64_t gEpoch = 1;
bool gAnyComputed = false;
// Counts the events that make something downstream up to date again (an output computed, a
// new epoch); dirty marks note its value (see markDirty).
std::uint64_t gCleanings = 0;

// The connections by destination plug, rebuilt when the list changed.
struct ConnectionIndex {
    bool stale = true;
    std::size_t size = 0;
    std::unordered_map<PlugKey, std::size_t, PlugKeyHash> byDestination;
    // Top-level attributes with an incoming connection (on them or a descendant), by node.
    std::unordered_map<const void*, std::unordered_set<const Attribute*>> destinationRoots;
    // Connections by source node and the source's top-level attribute.
    std::unordered_map<const Node*, std::unordered_map<const Attribute*, std::vector<std::size_t>>> bySource;
};
ConnectionIndex gConnections;

void connectionsChanged()
{
    gConnections.stale = true;
    ++gEpoch;
    ++gCleanings;
}

void registerDeleteHook()
{
    static bool registered = false;
    if (registered) return;
    registered = true;
    Scene::get().deleteHooks.push_back([](Node*) { connectionsChanged(); });
}

// (The list is passed in: the scene looks connections up while it is being made.)
const ConnectionIndex& connectionIndex(const std::vector<Connection>& list)
{
    if (!gConnections.stale && gConnections.size == list.size()) return gConnections;
    if (gConnections.size != list.size()) {
        ++gEpoch;
        ++gCleanings;
    }
    gConnections.byDestination.clear();
    gConnections.destinationRoots.clear();
    gConnections.bySource.clear();
    for (std::size_t i = 0; i < list.size(); ++i) {
        gConnections.byDestination.emplace(keyOf(list[i].destination), i);
        if (Attribute* da = plugAttribute(list[i].destination))
            gConnections.destinationRoots[list[i].destination.kivNode().kivData().get()].insert(da->root());
        const Node* n = plugNode(list[i].source);
        Attribute* a = plugAttribute(list[i].source);
        if (n && a) gConnections.bySource[n][a->root()].push_back(i);
    }
    gConnections.size = list.size();
    gConnections.stale = false;
    return gConnections;
}

// Plugs being evaluated on this thread, innermost last: a plug met again is a cycle.
struct Evaluating {
    const Node* node;
    const MPlug* plug;
    bool viaConnection;
};
thread_local std::vector<Evaluating> gStack;
// Deeper chains than this are not followed (their plugs use stored values).
constexpr std::size_t kMaxDepth = 2000;
// Cycles already reported, by their plugs' names.
std::set<std::string> gReportedCycles;

void reportCycle(std::size_t first, const std::string& closing)
{
    std::vector<std::string> plugs;
    for (std::size_t i = first; i < gStack.size(); ++i) plugs.push_back(gStack[i].plug->name().asChar());
    // One report per cycle, whichever of its plugs was read first.
    std::sort(plugs.begin(), plugs.end());
    std::string names;
    for (auto& p : plugs) names += (names.empty() ? "" : ", ") + p;
    if (!gReportedCycles.insert(names).second) return;
    MGlobal::displayWarning(MString("Cycle on '") + closing.c_str() + "' may not evaluate as expected (" +
                            names.c_str() + " feed one another); the stored value is used.");
}

}  // namespace

bool Scene::plugOnNode(const NodePtr& node, const std::string& path, MPlug& plug, std::string& error) const
{
    if (!node) {
        error = "No object matches name";
        return false;
    }
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '.') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    std::vector<MPlug::Step> steps;
    Attribute* current = nullptr;
    for (auto& p : parts) {
        std::string name;
        int index;
        if (!parseIndex(p, name, index, error)) {
            if (error.empty()) error = "Invalid attribute name in '" + node->name + "." + path + "'";
            return false;
        }
        Attribute* a = nullptr;
        if (!current) {
            a = node->findAttribute(name);
            if (a) steps = stepsTo(node.get(), a);
        } else {
            for (auto& c : current->children)
                if (Attribute* f = c->find(name)) {
                    a = f;
                    break;
                }
            if (a) {
                std::vector<Attribute*> chain;
                for (Attribute* x = a; x && x != current; x = x->parent) chain.insert(chain.begin(), x);
                for (Attribute* x : chain) steps.push_back({MObject(node->attributePtr(x)), -1});
            }
        }
        if (!a) {
            error = "No attribute '" + name + "' on '" + node->name + "'";
            return false;
        }
        if (index >= 0) {
            if (!a->array) {
                error = "Attribute '" + node->name + "." + name + "' is not an array";
                return false;
            }
            steps.back().index = index;
        }
        current = a;
    }
    plug = MPlug(MObject(node), steps);
    return true;
}

bool Scene::plugByName(const std::string& text, MPlug& plug, std::string& error) const
{
    auto dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= text.size()) {
        error = "Invalid attribute name: " + text;
        return false;
    }
    std::string nodeName = text.substr(0, dot);
    NodePtr node = find(nodeName);
    if (!node) {
        error = "No object matches name: " + text;
        return false;
    }
    return plugOnNode(node, text.substr(dot + 1), plug, error);
}

// ---- Connections

const Connection* Scene::incoming(const MPlug& plug) const
{
    const ConnectionIndex& index = connectionIndex(connections_);
    if (index.byDestination.empty()) return nullptr;
    auto it = index.byDestination.find(scratchKey(plug));
    return it == index.byDestination.end() ? nullptr : &connections_[it->second];
}

namespace {
enum class Kind { Numbers, Text, Matrix, Message, Other };
Kind dataKind(const Attribute* a)
{
    if (a->kind == Attribute::Kind::Message) return Kind::Message;
    if (a->isStringLeaf()) return Kind::Text;
    if (a->isMatrixLeaf()) return Kind::Matrix;
    if (leafCount(a) > 0) return Kind::Numbers;
    return Kind::Other;
}

void noteIndices(const MPlug& plug)
{
    Node* node = plugNode(plug);
    if (!node) return;
    const auto& path = plug.kivPath();
    if (std::none_of(path.begin(), path.end(), [](const MPlug::Step& s) { return s.index >= 0; })) return;
    // (In a buffer of this thread: stores of array elements come at every rendered pixel.)
    thread_local std::string prefix;
    prefix.clear();
    for (auto& step : plug.kivPath()) {
        Attribute* a = attributeOf(step.attribute);
        if (!prefix.empty()) prefix += '.';
        prefix += a->longName;
        if (step.index >= 0) {
            auto noted = node->arrayIndices.find(prefix);
            if (noted == node->arrayIndices.end()) noted = node->arrayIndices.emplace(prefix, std::set<int>()).first;
            noted->second.insert(step.index);
            char digits[16];
            auto end = std::to_chars(digits, digits + sizeof digits, step.index).ptr;
            prefix += '[';
            prefix.append(digits, end);
            prefix += ']';
        }
    }
}

std::string melName(const MPlug& plug) { return plug.name().asChar(); }
}  // namespace

bool Scene::connect(const MPlug& source, const MPlug& destination, bool force, std::string& error)
{
    Attribute* sa = plugAttribute(source);
    Attribute* da = plugAttribute(destination);
    if (!sa || !da || !plugNode(source) || !plugNode(destination)) {
        error = "Cannot connect a null plug.";
        return false;
    }
    if (source == destination) {
        error = "Cannot connect '" + melName(source) + "' to itself.";
        return false;
    }
    if (!da->writable || !da->connectable || !sa->connectable) {
        error = "The attribute '" + melName(!sa->connectable ? source : destination) + "' cannot be connected.";
        return false;
    }
    Kind sk = dataKind(sa), dk = dataKind(da);
    bool compatible = (sk == dk && (sk != Kind::Numbers || leafCount(sa) == leafCount(da))) ||
                      (dk == Kind::Message && sk == Kind::Message);
    if (sk == Kind::Numbers && dk == Kind::Numbers && leafCount(da) == 1 && leafCount(sa) == 1) compatible = true;
    if (!compatible) {
        error = "The attribute '" + melName(source) + "' cannot be connected to '" + melName(destination) + "'.";
        return false;
    }
    if (const Connection* c = incoming(destination)) {
        if (c->source == source) {
            error = "'" + melName(source) + "' is already connected to '" + melName(destination) + "'.";
            return false;
        }
        if (!force) {
            error = "Connection not made: '" + melName(destination) + "' already has an incoming connection from '" +
                    melName(c->source) + "'.";
            return false;
        }
        MPlug oldSource = c->source;
        disconnect(oldSource, destination, error);
    }
    noteIndices(source);
    noteIndices(destination);
    connections_.push_back({source, destination});
    connectionsChanged();
    return true;
}

bool Scene::disconnect(const MPlug& source, const MPlug& destination, std::string& error)
{
    auto it = std::find_if(connections_.begin(), connections_.end(), [&](const Connection& c) {
        return c.source == source && c.destination == destination;
    });
    if (it == connections_.end()) {
        error = "There is no connection from '" + melName(source) + "' to '" + melName(destination) + "' to disconnect.";
        return false;
    }
    connections_.erase(it);
    connectionsChanged();
    return true;
}

// ---- Evaluation

namespace {
// Set just before a plug is read through its incoming connection.
thread_local bool gViaConnection = false;

bool storedValue(Node* node, const MPlug& plug, Attribute* a, Value& value, std::string* error,
                 bool outputsClean = false);

// The value of an incoming connection that feeds the plug or one of its compound ancestors.
bool connectedValue(const MPlug& plug, Value& value, bool& found, std::string* error)
{
    Scene& scene = Scene::get();
    const ConnectionIndex& index = connectionIndex(scene.connections());
    found = false;
    const auto roots = index.destinationRoots.find(plug.kivNode().kivData().get());
    if (roots == index.destinationRoots.end() || plug.kivPath().empty() ||
        !roots->second.count(attributeOf(plug.kivPath().front().attribute)))
        return true;
    const auto& path = plug.kivPath();
    // (The key is not used after the source's evaluation starts, which may reuse the buffer.)
    PlugKey& key = scratchKey(plug);
    for (size_t len = path.size(); len >= 1; --len) {
        key.steps.resize(len + 1);
        auto hit = index.byDestination.find(key);
        if (hit == index.byDestination.end()) continue;
        const Connection* c = &scene.connections()[hit->second];
        // Follow the remaining steps on the source side by child position.
        MPlug src = c->source;
        for (size_t i = len; i < path.size(); ++i) {
            Attribute* dstParent = attributeOf(path[i - 1].attribute);
            Attribute* child = attributeOf(path[i].attribute);
            Attribute* srcAttr = plugAttribute(src);
            size_t pos = 0;
            while (pos < dstParent->children.size() && dstParent->children[pos].get() != child) ++pos;
            if (!srcAttr || pos >= srcAttr->children.size()) {
                found = false;
                return true;
            }
            auto steps = src.kivPath();
            steps.push_back({MObject(plugNode(src)->attributePtr(srcAttr->children[pos].get())), path[i].index});
            src = MPlug(src.kivNode(), steps);
        }
        found = true;
        gViaConnection = true;
        return evaluatePlug(src, value, error);
    }
    found = false;
    return true;
}

// The slot key of the plug's value at leaf (the plug's own attribute, or a descendant reached
// without indices); false when the plug's path does not fit a key.
bool slotKeyOf(const MPlug& plug, const Attribute* leaf, SlotKey& key)
{
    const auto& path = plug.kivPath();
    if (path.size() > 4) return false;
    std::uint64_t packed = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i].index >= 0xfffe) return false;
        packed |= std::uint64_t(path[i].index + 1) << (16 * i);
    }
    key = {leaf, packed};
    return true;
}

// The value stored for the plug at leaf, or null, found through the node's slots; the path is
// the leaf's canonical path (made from the plug when null, which then must be the leaf's own),
// read only when the slot is not known yet.
Value* storedEntry(Node* node, const MPlug& plug, const Attribute* leaf, const std::string* path)
{
    SlotKey key;
    if (!slotKeyOf(plug, leaf, key)) {
        auto it = node->values.find(path ? *path : scratchPath(plug));
        return it == node->values.end() ? nullptr : &it->second;
    }
    if (node->slotsLayout != node->values.layout()) {
        node->slots.clear();
        node->slotsLayout = node->values.layout();
    }
    Slot& slot = node->slots[key];
    if (slot.value || slot.entries == node->values.size()) return slot.value;
    auto it = node->values.find(path ? *path : scratchPath(plug));
    slot.value = it == node->values.end() ? nullptr : &it->second;
    slot.entries = node->values.size();
    return slot.value;
}

// The stored value for the plug at leaf when the node's slots already know it (known says
// whether they do; the value may then be null): no path is needed for that.
Value* slotEntry(Node* node, const MPlug& plug, const Attribute* leaf, bool& known)
{
    known = false;
    SlotKey key;
    if (node->slotsLayout != node->values.layout() || !slotKeyOf(plug, leaf, key)) return nullptr;
    Slot& slot = node->slots[key];
    if (!slot.value && slot.entries != node->values.size()) return nullptr;
    known = true;
    return slot.value;
}

// The stored value for the plug at leaf, made (empty) when there is none.
Value& storedEntryForWrite(Node* node, const MPlug& plug, const Attribute* leaf, const std::string* path)
{
    if (Value* v = storedEntry(node, plug, leaf, path)) return *v;
    Value& made = node->values.emplace(path ? *path : scratchPath(plug), Value()).first->second;
    SlotKey key;
    if (slotKeyOf(plug, leaf, key) && node->slotsLayout == node->values.layout())
        node->slots[key] = {&made, node->values.size()};
    return made;
}

// Appends the numbers of the compound's leaves as stored (or their defaults), each brought to
// its attribute's precision, with path holding the compound's canonical path. Fails, leaving
// the caller to evaluate the children one by one, for a leaf that is not a plain stored number
// (an array, a string, a matrix, a computed output).
bool appendStoredLeaves(Node* node, const MPlug& plug, const Attribute* a, std::string& path,
                        std::vector<double>& out, bool outputsClean)
{
    // Leaves can be outputs only under a top-level attribute that something affects.
    if (node->user && !outputsClean) {
        const Attribute* root = a;
        while (root->parent) root = root->parent;
        if (!node->type->index().affectedRoots.count(root)) outputsClean = true;
    }
    const std::size_t base = path.size();
    for (auto& c : a->children) {
        if (c->array) return false;
        if (c->isCompound()) {
            path.resize(base);
            path += '.';
            path += c->longName;
            if (!appendStoredLeaves(node, plug, c.get(), path, out, outputsClean)) return false;
            continue;
        }
        if (c->kind != Attribute::Kind::Numeric || (node->user && !outputsClean && isOutput(node, c.get())))
            return false;
        const std::size_t count = std::size_t(c->valueCount()), start = out.size();
        bool known = false;
        const Value* entry = slotEntry(node, plug, c.get(), known);
        if (!known) {
            path.resize(base);
            path += '.';
            path += c->longName;
            entry = storedEntry(node, plug, c.get(), &path);
        }
        const std::vector<double>& stored = entry ? entry->numbers : c->defaultValue.numbers;
        out.insert(out.end(), stored.begin(), stored.begin() + std::ptrdiff_t(std::min(stored.size(), count)));
        out.resize(start + count, 0.0);
        normalize(c.get(), out, start);
    }
    path.resize(base);
    return true;
}

// Whether the compound's leaves can be read straight from the stored values: no connection
// feeds any part of the node's top-level attribute and no animation curve drives the node.
bool plainStoredCompound(Node* node, Attribute* a)
{
    if (!node->animCurves.empty()) return false;
    const ConnectionIndex& index = connectionIndex(Scene::get().connections());
    auto roots = index.destinationRoots.find(node);
    return roots == index.destinationRoots.end() || !roots->second.count(a->root());
}

// outputsClean: the plug is a computed output that is up to date, and so are all its
// descendants (see markClean), whose stored values may then be read directly.
bool storedValue(Node* node, const MPlug& plug, Attribute* a, Value& value, std::string* error,
                 bool outputsClean)
{
    if (a->array && plug.kivPath().back().index < 0) {
        if (error) *error = "'" + melName(plug) + "' is an array; give an element index";
        return false;
    }
    if (a->isCompound()) {
        value = Value();
        value.numbers.reserve(std::size_t(leafCount(a)));
        if (plainStoredCompound(node, a)) {
            thread_local std::string path;
            path.clear();
            appendPlugPath(plug, path);
            if (appendStoredLeaves(node, plug, a, path, value.numbers, outputsClean)) return true;
            value.numbers.clear();
        }
        for (auto& c : a->children) {
            auto steps = plug.kivPath();
            steps.push_back({MObject(node->attributePtr(c.get())), -1});
            Value cv;
            if (!evaluatePlug(MPlug(plug.kivNode(), steps), cv, error)) return false;
            value.numbers.insert(value.numbers.end(), cv.numbers.begin(), cv.numbers.end());
        }
        return true;
    }
    if (a->kind == Attribute::Kind::Message) {
        if (error) *error = "'" + melName(plug) + "' is a message attribute and has no value";
        return false;
    }
    if (const Value* stored = storedEntry(node, plug, a, nullptr))
        value = *stored;
    else
        value = a->defaultValue;
    // worldMatrix[i] is the world matrix of the node's instance i.
    if (node->isDag() && a->longName == "worldMatrix" && plug.kivPath().back().index >= 0) {
        auto paths = Scene::get().pathsTo(node);
        size_t i = static_cast<size_t>(plug.kivPath().back().index);
        if (i >= paths.size()) {
            if (error) *error = "'" + melName(plug) + "': the node has no instance " + std::to_string(i);
            return false;
        }
        value.matrix = Scene::get().worldMatrix(paths[i]);
    }
    if (!node->animCurves.empty()) {
        // (The path again: the world matrix above may have used this thread's buffer.)
        auto anim = node->animCurves.find(plugPath(plug));
        if (anim != node->animCurves.end() && a->kind == Attribute::Kind::Numeric)
            value.numbers.assign(1, animValue(anim->second, Scene::get().currentFrame()));
    }
    if (a->kind == Attribute::Kind::Numeric) {
        value.numbers.resize(a->valueCount(), 0.0);
        normalize(a, value.numbers);
    }
    return true;
}
}  // namespace

namespace {
// Marks computed outputs dirty after a change of the node's top-level attribute: the node's
// outputs that the attribute affects, and everything downstream of them along connections.
void markDirty(Node* node, const Attribute* root)
{
    // Nothing to mark before the first compute (the scene's own set-up stores values while
    // the scene is being made).
    if (!gAnyComputed) return;
    const auto& list = Scene::get().connections();
    const ConnectionIndex& index = connectionIndex(list);
    thread_local std::vector<std::pair<Node*, const Attribute*>> work;
    work.assign(1, {node, root});
    // A plug marked dirty since the last time anything became up to date needs no marking
    // again: everything downstream of it was marked then and nothing has been cleaned since.
    // (This also stops the walk at plugs met twice in one walk.)
    const std::uint64_t stamp = gCleanings + 1;
    while (!work.empty()) {
        auto [n, r] = work.back();
        work.pop_back();
        // World matrices and other DAG-derived values are not followed plug by plug.
        if (n->isDag()) {
            ++gEpoch;
            ++gCleanings;
            return;
        }
        std::uint64_t& mark = n->dirtyMarks[r];
        if (mark == stamp) continue;
        mark = stamp;
        if (auto clean = n->cleanOutputs.find(r); clean != n->cleanOutputs.end()) clean->second.clear();
        for (auto& kept : n->keptInputs)
            if (kept.attribute == r) {
                if (kept.state) recycleState(std::move(kept.state));
                break;
            }
        const auto& reach = n->type->index().affectsRoots;
        if (auto it = reach.find(r); it != reach.end())
            for (const Attribute* x : it->second) work.push_back({n, x});
        auto from = index.bySource.find(n);
        if (from == index.bySource.end()) continue;
        auto out = from->second.find(r);
        if (out == from->second.end()) continue;
        for (std::size_t i : out->second) {
            Node* d = plugNode(list[i].destination);
            Attribute* da = plugAttribute(list[i].destination);
            if (d && da) work.push_back({d, da->root()});
        }
    }
}

bool slotLess(const SlotKey& x, const SlotKey& y)
{
    return x.leaf != y.leaf ? std::less<const Attribute*>()(x.leaf, y.leaf) : x.indices < y.indices;
}

// Adds x's plug and the plugs of its descendants (the same indices, deeper by one step each):
// by slot key while the path fits one (packable: the indices do; depth: the path's length),
// else by plug key (key holds x's steps).
void addClean(CleanSet& clean, const Attribute* x, bool packable, std::uint64_t indices, std::size_t depth,
              PlugKey& key)
{
    if (packable && depth <= 4) {
        const SlotKey k{x, indices};
        auto at = std::lower_bound(clean.keys.begin(), clean.keys.end(), k, slotLess);
        if (at == clean.keys.end() || !(*at == k)) clean.keys.insert(at, k);
    } else {
        clean.others.insert(key);
    }
    for (auto& c : x->children) {
        key.steps.push_back({c.get(), -1});
        addClean(clean, c.get(), packable, indices, depth + 1, key);
        key.steps.pop_back();
    }
}

// Whether the plug is noted as up to date in its attribute's set.
bool isClean(const CleanSet& clean, const MPlug& plug, const Attribute* a)
{
    SlotKey k;
    if (slotKeyOf(plug, a, k)) return std::binary_search(clean.keys.begin(), clean.keys.end(), k, slotLess);
    return !clean.others.empty() && clean.others.count(scratchKey(plug));
}

// Notes the plug, and the descendants of a compound, as computed and up to date.
void markClean(Node* node, const MPlug& plug, Attribute* a)
{
    gAnyComputed = true;
    ++gCleanings;
    registerDeleteHook();
    SlotKey k;
    const bool packable = slotKeyOf(plug, a, k);
    thread_local PlugKey key;
    fillKey(plug, key);
    addClean(node->cleanOutputs[a->root()], a, packable, k.indices, plug.kivPath().size(), key);
}

// Whether every leaf of the compound that holds numbers is a plain numeric attribute (no
// arrays on the way), so that a compound value can be written leaf by leaf.
bool leavesStoredDirectly(const Attribute* a)
{
    for (auto& c : a->children) {
        if (leafCount(c.get()) == 0) continue;
        if (c->array || (c->isCompound() && !leavesStoredDirectly(c.get()))) return false;
    }
    return true;
}

// Writes the compound's numbers from numbers[pos] on into its leaves, with path holding the
// compound's canonical path; leaves without numbers are left alone.
void storeLeaves(Node* node, const MPlug& plug, const Attribute* a, std::string& path,
                 const std::vector<double>& numbers, std::size_t& pos)
{
    const std::size_t base = path.size();
    for (auto& c : a->children) {
        const std::size_t n = std::size_t(leafCount(c.get()));
        if (n == 0) continue;
        if (c->isCompound()) {
            path.resize(base);
            path += '.';
            path += c->longName;
            storeLeaves(node, plug, c.get(), path, numbers, pos);
            continue;
        }
        bool known = false;
        Value* entry = slotEntry(node, plug, c.get(), known);
        if (!entry) {
            path.resize(base);
            path += '.';
            path += c->longName;
            entry = &storedEntryForWrite(node, plug, c.get(), &path);
        }
        Value& v = *entry;
        static const MMatrix identity;
        v.text.clear();
        v.matrix = identity;
        v.address = 0;
        v.numbers.assign(numbers.begin() + std::ptrdiff_t(pos), numbers.begin() + std::ptrdiff_t(pos + n));
        pos += n;
        if (c->numericType != MFnNumericData::kAddr) normalize(c.get(), v.numbers);
    }
    path.resize(base);
}

struct StackEntry {
    explicit StackEntry(const Node* node, const MPlug& plug, bool viaConnection)
    {
        gStack.push_back({node, &plug, viaConnection});
    }
    ~StackEntry() { gStack.pop_back(); }
};
}  // namespace

bool evaluatePlug(const MPlug& plug, Value& value, std::string* error)
{
    const bool viaConnection = gViaConnection;
    gViaConnection = false;
    Node* node = plugNode(plug);
    Attribute* a = plugAttribute(plug);
    if (!node || !a) {
        if (error) *error = "The plug is null";
        return false;
    }
    // A plug met again on its own evaluation path: through connections it is a cycle (reported
    // once, as the host does); a compute that reads its own output gets the stored value.
    for (std::size_t i = 0; i < gStack.size(); ++i) {
        if (gStack[i].node != node || !(*gStack[i].plug == plug)) continue;
        bool cycle = viaConnection;
        for (std::size_t k = i + 1; k < gStack.size(); ++k) cycle = cycle || gStack[k].viaConnection;
        if (cycle) reportCycle(i, melName(plug));
        return storedValue(node, plug, a, value, error);
    }
    if (gStack.size() >= kMaxDepth) {
        static bool reported = false;
        if (!reported)
            MGlobal::displayWarning(MString("The evaluation of '") + melName(plug).c_str() + "' goes deeper than " +
                                    static_cast<int>(kMaxDepth) + " plugs; stored values are used beyond.");
        reported = true;
        return storedValue(node, plug, a, value, error);
    }
    StackEntry entry(node, plug, viaConnection);

    bool found = false;
    if (!connectedValue(plug, value, found, error)) return false;
    if (found) {
        if (a->kind == Attribute::Kind::Numeric) {
            value.numbers.resize(a->valueCount(), 0.0);
            normalize(a, value.numbers);
        }
        return true;
    }
    if (node->user && isOutput(node, a)) {
        // A computed output is computed again only when something it depends on changed.
        const double frame = Scene::get().currentFrame();
        if (node->cleanEpoch != gEpoch || node->cleanFrame != frame) {
            node->cleanOutputs.clear();
            node->cleanEpoch = gEpoch;
            node->cleanFrame = frame;
        }
        auto clean = node->cleanOutputs.find(a->root());
        bool upToDate = clean != node->cleanOutputs.end() && isClean(clean->second, plug, a);
        if (!upToDate) {
            MStatus status;
            computePlug(node, plug, status);
            if (node->cleanEpoch == gEpoch) {
                markClean(node, plug, a);
                upToDate = true;
            }
        }
        return storedValue(node, plug, a, value, error, upToDate);
    }
    return storedValue(node, plug, a, value, error);
}

namespace {
// Whether every leaf under the compound is a plain number (no arrays, strings or matrices on
// the way), so that the compound's value is its leaves' numbers one after another.
bool numericLeavesOnly(const Attribute* a)
{
    for (auto& c : a->children) {
        if (c->array) return false;
        if (c->isCompound() ? !numericLeavesOnly(c.get()) : c->kind != Attribute::Kind::Numeric) return false;
    }
    return true;
}

// Whether some leaf at or under the attribute holds an address (kept apart from the numbers).
bool holdsAddress(const Attribute* a)
{
    if (!a->isCompound()) return a->numericType == MFnNumericData::kAddr;
    for (auto& c : a->children)
        if (holdsAddress(c.get())) return true;
    return false;
}

// Brings each leaf's numbers to its attribute's precision.
void normalizeLeaves(const Attribute* a, double* numbers, std::size_t& pos)
{
    if (a->isCompound()) {
        for (auto& c : a->children) normalizeLeaves(c.get(), numbers, pos);
        return;
    }
    for (int k = 0; k < a->valueCount(); ++k) normalizeNumber(a, numbers[pos++]);
}
}  // namespace

bool childNumbers(const MPlug& parent, const double* numbers, std::size_t count, const Attribute* child,
                  double* out, std::size_t& outCount)
{
    Node* node = plugNode(parent);
    Attribute* a = plugAttribute(parent);
    if (!node || !a || !child || child->parent != a || child->array || !node->animCurves.empty()) return false;
    if (a->array && parent.kivPath().back().index < 0) return false;
    if (child->sliceShapes != attributeShapes()) {
        int offset = -1;
        if (numericLeavesOnly(a) && !holdsAddress(child)) {
            offset = 0;
            for (auto& c : a->children) {
                if (c.get() == child) break;
                offset += leafCount(c.get());
            }
        }
        child->sliceOffset = offset;
        child->sliceShapes = attributeShapes();
    }
    if (child->sliceOffset < 0 || std::size_t(leafCount(a)) != count) return false;
    if (node->user && (isOutput(node, a) || isOutput(node, child))) return false;
    // A connection into any part of the attribute may feed the child on its own.
    const ConnectionIndex& index = connectionIndex(Scene::get().connections());
    auto roots = index.destinationRoots.find(node);
    if (roots != index.destinationRoots.end() && roots->second.count(a->root())) return false;
    const std::size_t offset = std::size_t(child->sliceOffset);
    outCount = std::size_t(leafCount(child));
    if (offset + outCount > count) return false;
    std::copy(numbers + offset, numbers + offset + outCount, out);
    std::size_t pos = 0;
    normalizeLeaves(child, out, pos);
    return true;
}

void invalidateEvaluation()
{
    ++gEpoch;
    ++gCleanings;
}

std::shared_ptr<DataHandleState>* keptInput(Node* node, Attribute* a)
{
    if (!node->user || !node->animCurves.empty()) return nullptr;
    // (The index first: bringing it up to date may start a new epoch.)
    const ConnectionIndex& index = connectionIndex(Scene::get().connections());
    const double frame = Scene::get().currentFrame();
    if (node->keptEpoch != gEpoch || node->keptFrame != frame) {
        node->keptInputs.clear();
        node->keptEpoch = gEpoch;
        node->keptFrame = frame;
    }
    Node::KeptInput* entry = nullptr;
    const std::size_t count = node->keptInputs.size();
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t at = (node->keptNext + k) % count;
        if (node->keptInputs[at].attribute == a) {
            entry = &node->keptInputs[at];
            node->keptNext = at + 1;
            break;
        }
    }
    if (!entry) {
        bool keepable = !node->isDag() && !a->parent && !a->array && !a->dynamic && !isOutput(node, a);
        if (keepable) {
            auto roots = index.destinationRoots.find(node);
            keepable = roots == index.destinationRoots.end() || !roots->second.count(a);
        }
        node->keptInputs.push_back({a, keepable, nullptr});
        entry = &node->keptInputs.back();
    }
    if (!entry->keepable) return nullptr;
    // From here on, changes of the node's values must drop kept inputs (see markDirty).
    gAnyComputed = true;
    registerDeleteHook();
    // An empty entry is about to be filled: the next change of the input must drop it again,
    // so its dirty mark goes. A kept input is fed by no connection; unless another attribute
    // affects part of it, a walk reaches it only from itself, and that one mark is enough.
    if (!entry->state) {
        if (node->type->index().affectedRoots.count(a))
            ++gCleanings;
        else
            node->dirtyMarks.erase(a);
    }
    return &entry->state;
}

bool storePlug(const MPlug& plug, const Value& value, std::string* error)
{
    Node* node = plugNode(plug);
    Attribute* a = plugAttribute(plug);
    if (!node || !a) {
        if (error) *error = "The plug is null";
        return false;
    }
    if (a->array && plug.kivPath().back().index < 0) {
        if (error) *error = "'" + melName(plug) + "' is an array; give an element index";
        return false;
    }
    if (a->isCompound()) {
        size_t pos = 0;
        if (value.numbers.size() < static_cast<size_t>(leafCount(a))) {
            if (error) *error = "'" + melName(plug) + "' needs " + std::to_string(leafCount(a)) + " values";
            return false;
        }
        if (leavesStoredDirectly(a)) {
            thread_local std::string path;
            path.clear();
            appendPlugPath(plug, path);
            std::size_t start = 0;
            storeLeaves(node, plug, a, path, value.numbers, start);
            noteIndices(plug);
            markDirty(node, a->root());
            return true;
        }
        for (auto& c : a->children) {
            int n = leafCount(c.get());
            if (n == 0) continue;
            auto steps = plug.kivPath();
            steps.push_back({MObject(node->attributePtr(c.get())), -1});
            Value cv;
            cv.numbers.assign(value.numbers.begin() + pos, value.numbers.begin() + pos + n);
            pos += n;
            if (!storePlug(MPlug(plug.kivNode(), steps), cv, error)) return false;
        }
        noteIndices(plug);
        return true;
    }
    if (a->kind == Attribute::Kind::Message) {
        if (error) *error = "'" + melName(plug) + "' is a message attribute and holds no value";
        return false;
    }
    const bool numeric = a->kind == Attribute::Kind::Numeric && a->numericType != MFnNumericData::kAddr;
    if (numeric && value.numbers.size() < static_cast<size_t>(a->valueCount())) {
        if (error) *error = "'" + melName(plug) + "' needs " + std::to_string(a->valueCount()) + " values";
        return false;
    }
    Value& v = storedEntryForWrite(node, plug, a, nullptr);
    v = value;
    if (numeric) {
        v.numbers.resize(a->valueCount());
        normalize(a, v.numbers);
    }
    noteIndices(plug);
    markDirty(node, a->root());
    return true;
}

}  // namespace kivhost

using kivhost::Attribute;
using kivhost::Node;
using kivhost::Scene;
using kivhost::Value;

namespace {
void setStatus(MStatus* rs, MStatus::MStatusCode code)
{
    if (rs) *rs = MStatus(code);
}

// Reads the plug's numbers; fails with kFailure for a non-numeric or unreadable plug.
MStatus readNumber(const MPlug& plug, double& out, size_t index = 0)
{
    if (plug.isNull()) return MS::kInvalidParameter;
    Value v;
    if (!kivhost::evaluatePlug(plug, v)) return MS::kFailure;
    if (v.numbers.size() <= index) {
        if (index == 0 && v.address) {
            out = static_cast<double>(v.address);
            return MS::kSuccess;
        }
        return MS::kFailure;
    }
    out = v.numbers[index];
    return MS::kSuccess;
}

MStatus writeNumbers(const MPlug& plug, std::vector<double> numbers)
{
    if (plug.isNull()) return MS::kInvalidParameter;
    Attribute* a = kivhost::plugAttribute(plug);
    if (!a->writable && !Scene::get().incoming(plug)) {
        // Outputs are still set by compute through data handles; the API refuses direct sets.
    }
    Value v;
    v.numbers = std::move(numbers);
    return kivhost::storePlug(plug, v) ? MS::kSuccess : MS::kFailure;
}
}  // namespace

// ---- MPlug

MPlug::MPlug(const MObject& node, const MObject& attribute)
{
    Node* n = kivhost::nodeOf(node);
    Attribute* a = kivhost::attributeOf(attribute);
    if (!n || !a || !n->attributePtr(a)) return;
    node_ = node;
    path_ = kivhost::stepsTo(n, a);
}

bool MPlug::operator==(const MPlug& other) const { return node_ == other.node_ && path_ == other.path_; }

bool MPlug::operator==(const MObject& attribute) const { return !path_.empty() && path_.back().attribute == attribute; }

bool MPlug::isNull(MStatus* rs) const
{
    setStatus(rs, MS::kSuccess);
    return kivhost::plugNode(*this) == nullptr || path_.empty();
}

MStatus MPlug::getValue(bool& value, MDGContext&) const
{
    double d;
    MStatus s = readNumber(*this, d);
    if (s) value = d != 0.0;
    return s;
}
MStatus MPlug::getValue(char& value, MDGContext&) const
{
    double d;
    MStatus s = readNumber(*this, d);
    if (s) value = static_cast<char>(d);
    return s;
}
MStatus MPlug::getValue(short& value, MDGContext&) const
{
    double d;
    MStatus s = readNumber(*this, d);
    if (s) value = static_cast<short>(d);
    return s;
}
MStatus MPlug::getValue(int& value, MDGContext&) const
{
    double d;
    MStatus s = readNumber(*this, d);
    if (s) value = static_cast<int>(d);
    return s;
}
MStatus MPlug::getValue(float& value, MDGContext&) const
{
    double d;
    MStatus s = readNumber(*this, d);
    if (s) value = static_cast<float>(d);
    return s;
}
MStatus MPlug::getValue(double& value, MDGContext&) const { return readNumber(*this, value); }
MStatus MPlug::getValue(MString& value, MDGContext&) const
{
    if (isNull()) return MS::kInvalidParameter;
    Attribute* a = kivhost::plugAttribute(*this);
    if (!a->isStringLeaf()) return MS::kFailure;
    Value v;
    if (!kivhost::evaluatePlug(*this, v)) return MS::kFailure;
    value = MString(v.text);
    return MS::kSuccess;
}
MStatus MPlug::getValue(MObject& value, MDGContext&) const
{
    if (isNull()) return MS::kInvalidParameter;
    Value v;
    if (!kivhost::evaluatePlug(*this, v)) return MS::kFailure;
    auto data = std::make_shared<kivhost::DataObject>();
    Attribute* a = kivhost::plugAttribute(*this);
    if (a->isStringLeaf())
        data->type = MFn::kStringData;
    else if (a->isMatrixLeaf())
        data->type = MFn::kMatrixData;
    else
        data->type = MFn::kNumericData;
    data->numericType = a->numericType;
    data->value = v;
    value = MObject(data);
    return MS::kSuccess;
}
MStatus MPlug::getValue(MTime& value, MDGContext&) const
{
    double d;
    MStatus s = readNumber(*this, d);
    if (s) value = MTime(d, MTime::uiUnit());
    return s;
}
MStatus MPlug::getValue(MDistance& value, MDGContext&) const
{
    double d;
    MStatus s = readNumber(*this, d);
    if (s) value = MDistance(d, MDistance::kCentimeters);
    return s;
}
MStatus MPlug::getValue(MAngle& value, MDGContext&) const
{
    double d;
    MStatus s = readNumber(*this, d);
    if (s) value = MAngle(d, MAngle::kRadians);
    return s;
}

MStatus MPlug::setValue(bool value) { return writeNumbers(*this, {value ? 1.0 : 0.0}); }
MStatus MPlug::setValue(char value) { return writeNumbers(*this, {static_cast<double>(value)}); }
MStatus MPlug::setValue(short value) { return writeNumbers(*this, {static_cast<double>(value)}); }
MStatus MPlug::setValue(int value) { return writeNumbers(*this, {static_cast<double>(value)}); }
MStatus MPlug::setValue(float value) { return writeNumbers(*this, {static_cast<double>(value)}); }
MStatus MPlug::setValue(double value) { return writeNumbers(*this, {value}); }
MStatus MPlug::setValue(const MTime& value) { return writeNumbers(*this, {value.as(MTime::kFilm)}); }
MStatus MPlug::setValue(const MDistance& value) { return writeNumbers(*this, {value.as(MDistance::kCentimeters)}); }
MStatus MPlug::setValue(const MAngle& value) { return writeNumbers(*this, {value.as(MAngle::kRadians)}); }
MStatus MPlug::setValue(const MString& value)
{
    if (isNull()) return MS::kInvalidParameter;
    if (!kivhost::plugAttribute(*this)->isStringLeaf()) return MS::kFailure;
    Value v;
    v.text = value.asChar();
    return kivhost::storePlug(*this, v) ? MS::kSuccess : MS::kFailure;
}
MStatus MPlug::setValue(MObject& value)
{
    if (isNull()) return MS::kInvalidParameter;
    auto* data = dynamic_cast<kivhost::DataObject*>(value.kivData().get());
    if (!data) return MS::kInvalidParameter;
    return kivhost::storePlug(*this, data->value) ? MS::kSuccess : MS::kFailure;
}

namespace {
// The value of a plug through its getValue overload for T; T{} when that fails.
template <typename T>
T valueAs(const MPlug& plug, MStatus* rs)
{
    T v{};
    MStatus s = plug.getValue(v);
    if (rs) *rs = s;
    return v;
}
}  // namespace

bool MPlug::asBool(MStatus* rs) const { return valueAs<bool>(*this, rs); }
char MPlug::asChar(MStatus* rs) const { return valueAs<char>(*this, rs); }
short MPlug::asShort(MStatus* rs) const { return valueAs<short>(*this, rs); }
int MPlug::asInt(MStatus* rs) const { return valueAs<int>(*this, rs); }
float MPlug::asFloat(MStatus* rs) const { return valueAs<float>(*this, rs); }
double MPlug::asDouble(MStatus* rs) const { return valueAs<double>(*this, rs); }
MString MPlug::asString(MStatus* rs) const { return valueAs<MString>(*this, rs); }
MObject MPlug::asMObject(MStatus* rs) const { return valueAs<MObject>(*this, rs); }

bool MPlug::connectedTo(MPlugArray& array, bool asDst, bool asSrc, MStatus* rs) const
{
    array.clear();
    if (isNull()) {
        setStatus(rs, MS::kInvalidParameter);
        return false;
    }
    for (auto& c : Scene::get().connections()) {
        if (asDst && c.destination == *this) array.append(c.source);
        if (asSrc && c.source == *this) array.append(c.destination);
    }
    setStatus(rs, MS::kSuccess);
    return array.length() > 0;
}

bool MPlug::isConnected(MStatus* rs) const { return isDestination(rs) || isSource(rs); }

bool MPlug::isDestination(MStatus* rs) const
{
    setStatus(rs, isNull() ? MS::kInvalidParameter : MS::kSuccess);
    return !isNull() && Scene::get().incoming(*this) != nullptr;
}

bool MPlug::isSource(MStatus* rs) const
{
    setStatus(rs, isNull() ? MS::kInvalidParameter : MS::kSuccess);
    if (isNull()) return false;
    for (auto& c : Scene::get().connections())
        if (c.source == *this) return true;
    return false;
}

MObject MPlug::node(MStatus* rs) const
{
    setStatus(rs, isNull() ? MS::kFailure : MS::kSuccess);
    return isNull() ? MObject() : node_;
}

MObject MPlug::attribute(MStatus* rs) const
{
    setStatus(rs, isNull() ? MS::kFailure : MS::kSuccess);
    return isNull() ? MObject() : path_.back().attribute;
}

MString MPlug::partialName(bool includeNodeName, bool, bool, bool, bool useFullAttributePath, bool useLongNames,
                           MStatus* rs) const
{
    if (isNull()) {
        setStatus(rs, MS::kFailure);
        return MString();
    }
    setStatus(rs, MS::kSuccess);
    std::string s;
    for (size_t i = 0; i < path_.size(); ++i) {
        bool last = i + 1 == path_.size();
        if (!last && !useFullAttributePath && path_[i].index < 0) continue;
        Attribute* a = kivhost::attributeOf(path_[i].attribute);
        if (!s.empty()) s += '.';
        s += useLongNames ? a->longName : a->shortName;
        if (path_[i].index >= 0) s += "[" + std::to_string(path_[i].index) + "]";
    }
    if (includeNodeName) s = kivhost::plugNode(*this)->name + "." + s;
    return MString(s);
}

MString MPlug::name(MStatus* rs) const
{
    if (isNull()) {
        setStatus(rs, MS::kFailure);
        return MString();
    }
    setStatus(rs, MS::kSuccess);
    return partialName(true, false, false, false, false, true);
}

bool MPlug::isNetworked(MStatus* rs) const { return isConnected(rs); }

bool MPlug::isArray(MStatus* rs) const
{
    setStatus(rs, isNull() ? MS::kFailure : MS::kSuccess);
    return !isNull() && kivhost::plugAttribute(*this)->array && path_.back().index < 0;
}

bool MPlug::isElement(MStatus* rs) const
{
    setStatus(rs, isNull() ? MS::kFailure : MS::kSuccess);
    return !isNull() && path_.back().index >= 0;
}

bool MPlug::isCompound(MStatus* rs) const
{
    setStatus(rs, isNull() ? MS::kFailure : MS::kSuccess);
    return !isNull() && kivhost::plugAttribute(*this)->isCompound() && !isArray();
}

bool MPlug::isChild(MStatus* rs) const
{
    setStatus(rs, isNull() ? MS::kFailure : MS::kSuccess);
    return !isNull() && path_.size() > 1;
}

namespace {
std::vector<int> elementIndices(const MPlug& plug)
{
    Node* n = kivhost::plugNode(plug);
    auto it = n->arrayIndices.find(kivhost::plugPath(plug));
    if (it == n->arrayIndices.end()) return {};
    return std::vector<int>(it->second.begin(), it->second.end());
}
}  // namespace

unsigned int MPlug::numElements(MStatus* rs) const
{
    if (!isArray()) {
        setStatus(rs, MS::kFailure);
        return 0;
    }
    setStatus(rs, MS::kSuccess);
    return static_cast<unsigned int>(elementIndices(*this).size());
}

MPlug MPlug::elementByPhysicalIndex(unsigned int index, MStatus* rs) const
{
    if (!isArray()) {
        setStatus(rs, MS::kFailure);
        return MPlug();
    }
    auto indices = elementIndices(*this);
    if (index >= indices.size()) {
        setStatus(rs, MS::kInvalidParameter);
        return MPlug();
    }
    return elementByLogicalIndex(static_cast<unsigned int>(indices[index]), rs);
}

MPlug MPlug::elementByLogicalIndex(unsigned int index, MStatus* rs) const
{
    if (!isArray() || index > 0x7fffffffu) {
        setStatus(rs, MS::kFailure);
        return MPlug();
    }
    setStatus(rs, MS::kSuccess);
    auto steps = path_;
    steps.back().index = static_cast<int>(index);
    return MPlug(node_, std::move(steps));
}

unsigned int MPlug::logicalIndex(MStatus* rs) const
{
    if (!isElement()) {
        setStatus(rs, MS::kFailure);
        return 0xffffffffu;
    }
    setStatus(rs, MS::kSuccess);
    return static_cast<unsigned int>(path_.back().index);
}

unsigned int MPlug::getExistingArrayAttributeIndices(MIntArray& indices, MStatus* rs)
{
    indices.clear();
    if (!isArray()) {
        setStatus(rs, MS::kFailure);
        return 0;
    }
    for (int i : elementIndices(*this)) indices.append(i);
    setStatus(rs, MS::kSuccess);
    return indices.length();
}

MPlug MPlug::array(MStatus* rs) const
{
    if (!isElement()) {
        setStatus(rs, MS::kFailure);
        return MPlug();
    }
    setStatus(rs, MS::kSuccess);
    auto steps = path_;
    steps.back().index = -1;
    return MPlug(node_, steps);
}

unsigned int MPlug::numChildren(MStatus* rs) const
{
    if (isNull()) {
        setStatus(rs, MS::kFailure);
        return 0;
    }
    setStatus(rs, MS::kSuccess);
    return static_cast<unsigned int>(kivhost::plugAttribute(*this)->children.size());
}

MPlug MPlug::child(unsigned int index, MStatus* rs) const
{
    if (isNull() || index >= numChildren() || isArray()) {
        setStatus(rs, isNull() ? MS::kFailure : MS::kInvalidParameter);
        return MPlug();
    }
    setStatus(rs, MS::kSuccess);
    Node* n = kivhost::plugNode(*this);
    std::vector<Step> steps;
    steps.reserve(path_.size() + 1);
    steps = path_;
    steps.push_back({MObject(n->attributePtr(kivhost::plugAttribute(*this)->children[index].get())), -1});
    return MPlug(node_, std::move(steps));
}

MPlug MPlug::child(const MObject& attr, MStatus* rs) const
{
    if (isNull()) {
        setStatus(rs, MS::kFailure);
        return MPlug();
    }
    auto& children = kivhost::plugAttribute(*this)->children;
    for (unsigned int i = 0; i < children.size(); ++i)
        if (children[i].get() == kivhost::attributeOf(attr)) return child(i, rs);
    setStatus(rs, MS::kInvalidParameter);
    return MPlug();
}

MPlug MPlug::parent(MStatus* rs) const
{
    if (!isChild()) {
        setStatus(rs, MS::kFailure);
        return MPlug();
    }
    setStatus(rs, MS::kSuccess);
    auto steps = path_;
    steps.pop_back();
    return MPlug(node_, steps);
}
