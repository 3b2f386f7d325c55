#pragma once
// Dependency nodes: type, attributes, stored values, DAG links, mesh data, plug-in node object.
#include "core/object.h"
#include <maya/MPxNode.h>
#include <maya/MTypeId.h>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

typedef void* (*MCreatorFunction)();

namespace kivhost {

class Node;
struct DataHandleState;  // datablock.cpp

// A plug as a key: its attribute steps (attribute object and element index, -1 for none).
struct PlugKey {
    std::vector<std::pair<const void*, int>> steps;
    bool operator==(const PlugKey& other) const { return steps == other.steps; }
};
struct PlugKeyHash {
    std::size_t operator()(const PlugKey& key) const
    {
        std::size_t h = 1469598103934665603ull;
        for (auto& [attribute, index] : key.steps) {
            h = (h ^ std::hash<const void*>()(attribute)) * 1099511628211ull;
            h = (h ^ std::size_t(index + 1)) * 1099511628211ull;
        }
        return h;
    }
};

struct NodeType {
    std::string name;
    // The function-set types the node supports; the first is its apiType.
    std::vector<MFn::Type> fnTypes;
    bool dag = false;
    bool shape = false;
    std::vector<AttributePtr> attributes;  // top-level static attributes, inherited ones included
    // Plug-in node types.
    bool plugin = false;
    MTypeId id;
    MCreatorFunction creator = nullptr;
    MPxNode::Type pxType = MPxNode::kDependNode;
    std::string classification;
    std::string pluginName;

    // Indexes over the static attributes, built on first use (object.cpp): every attribute and
    // descendant by long and short name (the first in creation order wins, as a scan finds it),
    // the shared pointer of each, and the attributes that some attribute affects (outputs).
    struct Index {
        std::size_t attributeCount = 0;
        std::unordered_map<std::string, Attribute*> byName;
        std::unordered_map<const Attribute*, AttributePtr> byPointer;
        std::unordered_set<const Attribute*> affected;
        std::unordered_set<const Attribute*> affectedRoots;  // the top-level attributes of those
        // The affected attributes and all their descendants, sorted by address.
        std::vector<const Attribute*> outputs;
        // For each top-level attribute, the top-level attributes its changes reach.
        std::unordered_map<const Attribute*, std::vector<const Attribute*>> affectsRoots;
    };
    const Index& index() const;

  private:
    mutable Index index_;
};
using NodeTypePtr = std::shared_ptr<NodeType>;

// Polygon data of a mesh shape. Face-vertex arrays list each face's corners in order.
struct MeshData {
    struct UVSet {
        std::string name;
        std::vector<float> u, v;
        std::vector<int> uvIds;  // per face-vertex, -1 = no UV
    };
    std::vector<std::array<double, 3>> points;
    std::vector<int> faceCounts;
    std::vector<int> faceVertices;
    std::vector<std::array<float, 3>> normals;
    std::vector<int> normalIds;  // per face-vertex
    std::vector<UVSet> uvSets;
    std::string currentUVSet;
    // Vertex colours: RGBA values and a colour id per face-vertex (-1 = no colour).
    struct ColorSet {
        std::string name;
        std::vector<std::array<float, 4>> colors;
        std::vector<int> colorIds;
        int representation = 4;  // 2 alpha, 3 RGB, 4 RGBA
        bool clamped = false;
    };
    std::vector<ColorSet> colorSets;
    std::string currentColorSet;
    // A hole cut into a face: a loop of vertices inside the face's outline, with UV ids per
    // corner by UV set name (sets without an entry give the hole no UVs).
    struct Hole {
        int face = 0;
        std::vector<int> vertices;
        std::map<std::string, std::vector<int>> uvIds;
        std::map<std::string, std::vector<int>> colorIds;  // by colour set name
    };
    std::vector<Hole> holes;  // in face order, a face's holes in the order given

    int faceCount() const { return static_cast<int>(faceCounts.size()); }
    // Offset of the face's first corner in the face-vertex arrays.
    std::vector<int> faceOffsets() const;
    UVSet* uvSet(const std::string& name);
    // Fills missing normals with one flat normal per face and keeps the arrays consistent.
    void completeNormals();
    void deleteFaces(const std::vector<int>& faces);
};

// The stored values of a node by canonical plug path ("attr[2].child"). Removing entries
// (erase, clear, extract, swap, assignment) counts as a change of layout, so that lookups
// keyed by attribute may keep pointers to the entries while the layout holds (see Node::slots).
class ValueMap : public std::map<std::string, Value> {
  public:
    using Base = std::map<std::string, Value>;
    ValueMap() = default;
    ValueMap(const ValueMap& other) : Base(other) {}
    ValueMap& operator=(const ValueMap& other)
    {
        ++layout_;
        Base::operator=(other);
        return *this;
    }
    template <class... A>
    auto erase(A&&... args)
    {
        ++layout_;
        return Base::erase(std::forward<A>(args)...);
    }
    template <class... A>
    auto extract(A&&... args)
    {
        ++layout_;
        return Base::extract(std::forward<A>(args)...);
    }
    void clear()
    {
        ++layout_;
        Base::clear();
    }
    void swap(ValueMap& other)
    {
        ++layout_;
        ++other.layout_;
        Base::swap(other);
    }
    std::uint64_t layout() const { return layout_; }

  private:
    std::uint64_t layout_ = 0;
};

// A stored value's place by its leaf attribute and the element index at each step of the
// plug's path (index + 1 in 16 bits per step, 0 for none), for up to four steps.
struct SlotKey {
    const Attribute* leaf = nullptr;
    std::uint64_t indices = 0;
    bool operator==(const SlotKey& o) const { return leaf == o.leaf && indices == o.indices; }
};
// The entry a slot names in Node::values (null while there is none; such an answer holds only
// while the number of entries is the one noted).
struct Slot {
    Value* value = nullptr;
    std::size_t entries = static_cast<std::size_t>(-1);
};

// The plugs of one top-level attribute noted as up to date: by slot key where the plug's path
// fits one (kept sorted), else by plug key. Clearing keeps the room for the next notes, which
// come at every compute.
struct CleanSet {
    std::vector<SlotKey> keys;
    std::unordered_set<PlugKey, PlugKeyHash> others;
    void clear()
    {
        keys.clear();
        if (!others.empty()) others.clear();
    }
};

// Slots by key in an open-addressing table: looked up for every stored value a plug read or
// write touches, many times per rendered pixel. A reference returned holds until the next
// insertion.
class SlotTable {
  public:
    Slot& operator[](const SlotKey& key)
    {
        if (2 * (count_ + 1) > entries_.size()) grow();
        std::size_t i = position(key);
        while (entries_[i].used) {
            if (entries_[i].key == key) return entries_[i].slot;
            i = (i + 1) & (entries_.size() - 1);
        }
        entries_[i].used = true;
        entries_[i].key = key;
        entries_[i].slot = Slot();
        ++count_;
        return entries_[i].slot;
    }
    void clear()
    {
        entries_.clear();
        count_ = 0;
    }
    std::size_t size() const { return count_; }

  private:
    struct Entry {
        SlotKey key;
        Slot slot;
        bool used = false;
    };
    std::size_t position(const SlotKey& key) const
    {
        std::uint64_t h = (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key.leaf)) >> 3) *
                          0x9E3779B97F4A7C15ull;
        h ^= key.indices * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 29;
        return static_cast<std::size_t>(h) & (entries_.size() - 1);
    }
    void grow()
    {
        std::vector<Entry> old = std::move(entries_);
        entries_.assign(old.empty() ? 64 : old.size() * 2, Entry());
        count_ = 0;
        for (const Entry& e : old)
            if (e.used) (*this)[e.key] = e.slot;
    }
    std::vector<Entry> entries_;
    std::size_t count_ = 0;
};

// One member of a set: a DAG node (all its instances or one) or a dependency node, with the
// faces it contributes (empty: the whole object).
struct SetMember {
    Node* node = nullptr;
    int instance = -1;
    std::vector<int> faces;
};

// A key of an animation curve: time in frames of the film rate, value in internal units.
struct AnimKey {
    double frame;
    double value;
};

class Node : public ObjectData {
  public:
    std::string name;
    NodeTypePtr type;
    std::vector<AttributePtr> dynamicAttributes;
    ValueMap values;                                     // by canonical plug path "attr[2].child"
    std::map<std::string, std::set<int>> arrayIndices;  // logical indices in use, by array plug path
    std::vector<Node*> parents;                          // DAG parents (empty: under the world)
    std::vector<Node*> children;                         // DAG children in order
    std::unique_ptr<MeshData> mesh;                      // mesh shapes
    std::unique_ptr<MPxNode> user;                       // plug-in nodes
    std::vector<SetMember> members;                      // sets and shading engines
    std::map<std::string, std::vector<AnimKey>> animCurves;  // keyframed plugs, keys by frame
    bool alive = true;
    // Plug-in outputs whose stored value is up to date with the inputs (see evaluatePlug), by
    // top-level attribute; they hold for the scene's evaluation epoch and frame noted here.
    std::unordered_map<const Attribute*, CleanSet> cleanOutputs;
    std::uint64_t cleanEpoch = 0;
    double cleanFrame = 0.0;
    // Inputs of a plug-in node as its computes last read them, by top-level attribute, so that
    // an input that did not change is not evaluated again (see keptInput); they hold for the
    // evaluation epoch and frame noted here, and a change of the input drops its entry.
    // Each entry notes whether its attribute may be kept at all (the answer holds for the epoch:
    // connections and keys change it). Few enough to be found by a scan.
    struct KeptInput {
        const Attribute* attribute = nullptr;
        bool keepable = false;
        std::shared_ptr<DataHandleState> state;
    };
    std::vector<KeptInput> keptInputs;
    std::size_t keptNext = 0;  // where the next look-up starts: computes read in a fixed order
    std::uint64_t keptEpoch = 0;
    double keptFrame = 0.0;
    // When each top-level attribute was last marked dirty (see markDirty in plug.cpp).
    std::unordered_map<const Attribute*, std::uint64_t> dirtyMarks;
    // Where plugs' values are in `values`, found by attribute instead of by path (plug.cpp);
    // valid for the values' layout noted here.
    SlotTable slots;
    std::uint64_t slotsLayout = 0;

    Node() : ObjectData(Family::Node) {}
    ~Node() override;
    MFn::Type apiType() const override { return type->fnTypes.front(); }
    bool hasFn(MFn::Type t) const override;
    bool isDag() const { return type->dag; }
    // Top-level attribute or any descendant by long or short name.
    Attribute* findAttribute(const std::string& name) const;
    AttributePtr attributePtr(const Attribute* attr) const;
    std::vector<AttributePtr> allAttributes() const;
};
using NodePtr = std::shared_ptr<Node>;

}  // namespace kivhost
