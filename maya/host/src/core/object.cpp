// Attributes, nodes and mesh data of the in-memory scene.
#include "core/node.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>

namespace kivhost {

// Maps the kind to its host type. A numeric compound with two children always reports
// kAttribute2Float, whatever its child type. With any other child count it reports
// kAttribute3Double only when the first child holds kDouble, and kAttribute3Float otherwise,
// including when it has no children.
MFn::Type Attribute::apiType() const
{
    switch (kind) {
    case Kind::Numeric: return MFn::kNumericAttribute;
    case Kind::NumericCompound:
        if (children.size() == 2) return MFn::kAttribute2Float;
        return (!children.empty() && children[0]->numericType == MFnNumericData::kDouble) ? MFn::kAttribute3Double
                                                                                          : MFn::kAttribute3Float;
    case Kind::Compound: return MFn::kCompoundAttribute;
    case Kind::Typed: return MFn::kTypedAttribute;
    case Kind::Matrix: return MFn::kMatrixAttribute;
    case Kind::Message: return MFn::kMessageAttribute;
    case Kind::LightData: return MFn::kLightDataAttribute;
    }
    // Reached only when kind holds a value outside the listed enumerators.
    return MFn::kAttribute;
}

// Besides its own type, kAttribute and kBase, a numeric compound also answers to the numeric and
// compound sets, and light data answers to the compound set.
bool Attribute::hasFn(MFn::Type type) const
{
    if (type == apiType() || type == MFn::kAttribute || type == MFn::kBase) return true;
    if (kind == Kind::NumericCompound) return type == MFn::kNumericAttribute || type == MFn::kCompoundAttribute;
    if (kind == Kind::LightData) return type == MFn::kCompoundAttribute;
    return false;
}

// Derives the count of numbers from numericType alone. Every scalar type, and kInvalid, counts as
// 1.
int Attribute::valueCount() const
{
    switch (numericType) {
    case MFnNumericData::k2Short:
    case MFnNumericData::k2Int:
    case MFnNumericData::k2Float:
    case MFnNumericData::k2Double: return 2;
    case MFnNumericData::k3Short:
    case MFnNumericData::k3Int:
    case MFnNumericData::k3Float:
    case MFnNumericData::k3Double: return 3;
    case MFnNumericData::k4Double: return 4;
    default: return 1;
    }
}

// Depth-first search, this attribute before its children and children in order. The first
// attribute whose long or short name matches wins.
Attribute* Attribute::find(const std::string& name)
{
    if (longName == name || shortName == name) return this;
    for (auto& c : children)
        if (Attribute* a = c->find(name)) return a;
    return nullptr;
}

// Follows the raw parent pointers that the make helpers set. A top-level attribute returns itself.
Attribute* Attribute::root()
{
    Attribute* a = this;
    while (a->parent) a = a->parent;
    return a;
}

AttributePtr makeNumeric(const std::string& longName, const std::string& shortName, MFnNumericData::Type type,
                         double defaultValue)
{
    auto a = std::make_shared<Attribute>();
    a->kind = Attribute::Kind::Numeric;
    a->longName = longName;
    a->shortName = shortName;
    a->numericType = type;
    // Fills one copy of the default per number. For example, k3Float with default 0.5 gives {0.5,
    // 0.5, 0.5}.
    a->defaultValue.numbers.assign(a->valueCount(), defaultValue);
    return a;
}

AttributePtr makeNumericCompound(const std::string& longName, const std::string& shortName,
                                 MFnNumericData::Type childType, const char* suffixes, double d0, double d1,
                                 double d2)
{
    auto a = std::make_shared<Attribute>();
    a->kind = Attribute::Kind::NumericCompound;
    a->longName = longName;
    a->shortName = shortName;
    double defaults[3] = {d0, d1, d2};
    // Stops at the end of the suffix string or after three children, whichever comes first.
    for (int i = 0; suffixes[i] && i < 3; ++i) {
        std::string sfx(1, suffixes[i]);
        // The long name takes the suffix as given, and the short name takes it lowercased. For
        // example, "color", "c" and "RGB" give colorR/cr, colorG/cg and colorB/cb.
        std::string lower(1, static_cast<char>(std::tolower(static_cast<unsigned char>(suffixes[i]))));
        auto c = makeNumeric(longName + sfx, shortName + lower, childType, defaults[i]);
        c->parent = a.get();
        a->children.push_back(c);
    }
    // Bumps the global shape counter so that cached leaf counts and slice offsets are recounted.
    ++attributeShapes();
    // Describes the compound as a tuple of its children. With kDouble children, three suffixes
    // give k3Double and two give k2Double; any other child type gives the float tuple. So
    // valueCount on the compound returns 2 or 3.
    a->numericType = childType == MFnNumericData::kDouble ? MFnNumericData::k3Double : MFnNumericData::k3Float;
    if (a->children.size() == 2)
        a->numericType = childType == MFnNumericData::kDouble ? MFnNumericData::k2Double : MFnNumericData::k2Float;
    return a;
}

AttributePtr makeCompound(const std::string& longName, const std::string& shortName,
                          std::vector<AttributePtr> children)
{
    auto a = std::make_shared<Attribute>();
    a->kind = Attribute::Kind::Compound;
    a->longName = longName;
    a->shortName = shortName;
    // Children get their parent pointer before the vector is moved in; the compound then owns
    // them.
    for (auto& c : children) c->parent = a.get();
    a->children = std::move(children);
    ++attributeShapes();
    return a;
}

AttributePtr makeString(const std::string& longName, const std::string& shortName, const std::string& defaultValue)
{
    auto a = std::make_shared<Attribute>();
    a->kind = Attribute::Kind::Typed;
    a->dataType = MFnData::kString;
    a->longName = longName;
    a->shortName = shortName;
    a->defaultValue.text = defaultValue;
    return a;
}

AttributePtr makeMatrix(const std::string& longName, const std::string& shortName)
{
    auto a = std::make_shared<Attribute>();
    a->kind = Attribute::Kind::Matrix;
    a->longName = longName;
    a->shortName = shortName;
    return a;
}

AttributePtr makeMessage(const std::string& longName, const std::string& shortName)
{
    auto a = std::make_shared<Attribute>();
    a->kind = Attribute::Kind::Message;
    a->longName = longName;
    a->shortName = shortName;
    // Message attributes carry no value, so they are marked not storable.
    a->storable = false;
    return a;
}

// ---- MeshData

std::vector<int> MeshData::faceOffsets() const
{
    // Prefix sums of the face sizes. For example, faceCounts {3, 4} gives {0, 3, 7}: offsets[f] is
    // the first corner of face f, and the last entry is the total corner count.
    std::vector<int> offsets(faceCounts.size() + 1, 0);
    for (size_t f = 0; f < faceCounts.size(); ++f) offsets[f + 1] = offsets[f] + faceCounts[f];
    return offsets;
}

// Returns a pointer into uvSets, so adding sets may move what it points at. Returns null when no
// set has that name.
MeshData::UVSet* MeshData::uvSet(const std::string& name)
{
    for (auto& s : uvSets)
        if (s.name == name) return &s;
    return nullptr;
}

void MeshData::completeNormals()
{
    size_t corners = faceVertices.size();
    // Existing normals are kept only when there is exactly one id per corner and every id is in
    // range. Otherwise all normals are rebuilt as one flat normal per face.
    bool valid = normalIds.size() == corners;
    for (int id : normalIds)
        if (id < 0 || id >= static_cast<int>(normals.size())) valid = false;
    if (valid) return;
    normals.clear();
    normalIds.assign(corners, 0);
    auto offsets = faceOffsets();
    for (size_t f = 0; f < faceCounts.size(); ++f) {
        // Newell's method: robust for non-planar and concave polygons.
        double n[3] = {0, 0, 0};
        int count = faceCounts[f];
        for (int k = 0; k < count; ++k) {
            const auto& a = points[faceVertices[offsets[f] + k]];
            const auto& b = points[faceVertices[offsets[f] + (k + 1) % count]];
            n[0] += (a[1] - b[1]) * (a[2] + b[2]);
            n[1] += (a[2] - b[2]) * (a[0] + b[0]);
            n[2] += (a[0] - b[0]) * (a[1] + b[1]);
        }
        double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A degenerate face with zero area keeps a zero normal rather than dividing by zero.
        if (l > 0)
            for (double& c : n) c /= l;
        normals.push_back({static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])});
        // Normal f belongs to face f, and every corner of that face shares it.
        for (int k = 0; k < count; ++k) normalIds[offsets[f] + k] = static_cast<int>(f);
    }
}

void MeshData::deleteFaces(const std::vector<int>& faces)
{
    std::vector<bool> gone(faceCounts.size(), false);
    // Indices that are out of range or repeated are ignored.
    for (int f : faces)
        if (f >= 0 && f < faceCount()) gone[f] = true;
    auto offsets = faceOffsets();
    // The result is built apart from this mesh and swapped in at the end, so the loops below read
    // the old arrays unchanged.
    MeshData out;
    out.points = points;
    out.normals = normals;
    out.currentUVSet = currentUVSet;
    // UV values are kept whole and only their per-corner ids are rebuilt. A set without ids yields
    // -1 for every surviving corner.
    for (auto& s : uvSets) out.uvSets.push_back({s.name, s.u, s.v, {}});
    out.currentColorSet = currentColorSet;
    // Color id lists shorter than the corner count are padded with -1.
    for (auto& s : colorSets) out.colorSets.push_back({s.name, s.colors, {}, s.representation, s.clamped});
    for (size_t f = 0; f < faceCounts.size(); ++f) {
        if (gone[f]) continue;
        out.faceCounts.push_back(faceCounts[f]);
        for (int k = 0; k < faceCounts[f]; ++k) {
            int c = offsets[f] + k;
            out.faceVertices.push_back(faceVertices[c]);
            // Needs one normal id per corner, which completeNormals ensures.
            out.normalIds.push_back(normalIds[c]);
            for (size_t s = 0; s < uvSets.size(); ++s)
                out.uvSets[s].uvIds.push_back(uvSets[s].uvIds.empty() ? -1 : uvSets[s].uvIds[c]);
            for (size_t s = 0; s < colorSets.size(); ++s)
                out.colorSets[s].colorIds.push_back(
                    static_cast<size_t>(c) < colorSets[s].colorIds.size() ? colorSets[s].colorIds[c] : -1);
        }
    }
    // Holes go with their faces; the faces after a deleted one move down.
    std::vector<int> faceRemap(faceCounts.size(), -1);
    // For example, with four faces and face 1 deleted, faceRemap becomes {0, -1, 1, 2}.
    for (size_t f = 0, kept = 0; f < faceCounts.size(); ++f)
        if (!gone[f]) faceRemap[f] = static_cast<int>(kept++);
    // faceCount() still counts the old faces here. Holes on deleted faces are dropped.
    for (const Hole& h : holes)
        if (h.face >= 0 && h.face < faceCount() && faceRemap[h.face] >= 0) {
            out.holes.push_back(h);
            out.holes.back().face = faceRemap[h.face];
        }
    // Vertices that no face uses any more are removed, as the host does; the survivors
    // keep their order.
    std::vector<int> remap(points.size(), -1);
    std::vector<std::array<double, 3>> kept;
    std::vector<bool> used(points.size(), false);
    // A point survives if a surviving corner or a kept hole refers to it.
    for (int v : out.faceVertices) used[v] = true;
    for (const Hole& h : out.holes)
        for (int v : h.vertices)
            if (v >= 0 && static_cast<size_t>(v) < used.size()) used[v] = true;
    // For example, with five points of which 0, 2 and 3 are used, remap becomes {0, -1, 1, 2, -1}
    // and kept holds three points.
    for (size_t v = 0; v < points.size(); ++v)
        if (used[v]) {
            remap[v] = static_cast<int>(kept.size());
            kept.push_back(points[v]);
        }
    for (int& v : out.faceVertices) v = remap[v];
    for (Hole& h : out.holes)
        for (int& v : h.vertices) v = v >= 0 && static_cast<size_t>(v) < remap.size() ? remap[v] : -1;
    out.points = std::move(kept);
    *this = std::move(out);
}

// ---- Node

Node::~Node() = default;

bool Node::hasFn(MFn::Type t) const
{
    // Every node answers to these three base sets; further sets come from its type's fnTypes list.
    if (t == MFn::kBase || t == MFn::kNamedObject || t == MFn::kDependencyNode) return true;
    return std::find(type->fnTypes.begin(), type->fnTypes.end(), t) != type->fnTypes.end();
}

const NodeType::Index& NodeType::index() const
{
    // Types gain attributes only while their initialize function runs; a changed count means
    // the index is out of date.
    if (index_.attributeCount == attributes.size() && (attributes.empty() || !index_.byPointer.empty()))
        return index_;
    index_ = Index();
    index_.attributeCount = attributes.size();
    // Walks each top-level attribute and all its descendants. It records long and short names
    // (emplace keeps the first attribute for a repeated name), the owning pointer, every attribute
    // something affects, and those attributes' roots.
    std::function<void(const AttributePtr&)> add = [&](const AttributePtr& a) {
        index_.byName.emplace(a->longName, a.get());
        if (!a->shortName.empty()) index_.byName.emplace(a->shortName, a.get());
        index_.byPointer.emplace(a.get(), a);
        for (Attribute* x : a->affects) {
            index_.affected.insert(x);
            index_.affectedRoots.insert(x->root());
        }
        for (auto& c : a->children) add(c);
    };
    for (auto& a : attributes) add(a);
    std::function<void(const Attribute*)> addOutput = [&](const Attribute* a) {
        index_.outputs.push_back(a);
        for (auto& c : a->children) addOutput(c.get());
    };
    // Outputs are every affected attribute plus all its descendants, sorted by address and
    // deduplicated so that lookups can use binary search.
    for (const Attribute* a : index_.affected) addOutput(a);
    std::sort(index_.outputs.begin(), index_.outputs.end(), std::less<const Attribute*>());
    index_.outputs.erase(std::unique(index_.outputs.begin(), index_.outputs.end()), index_.outputs.end());
    std::function<void(const Attribute*, std::vector<const Attribute*>&)> reach =
        [&](const Attribute* a, std::vector<const Attribute*>& roots) {
            for (Attribute* x : a->affects)
                if (std::find(roots.begin(), roots.end(), x->root()) == roots.end()) roots.push_back(x->root());
            for (auto& c : a->children) reach(c.get(), roots);
        };
    // For each top-level attribute, affectsRoots lists without repeats the roots of everything it
    // or its descendants affect. Attributes that affect nothing get no entry.
    for (auto& a : attributes) {
        std::vector<const Attribute*> roots;
        reach(a.get(), roots);
        if (!roots.empty()) index_.affectsRoots[a.get()] = std::move(roots);
    }
    return index_;
}

Attribute* Node::findAttribute(const std::string& name) const
{
    // Static attributes are looked up by name first, so they shadow dynamic attributes of the same
    // name. Dynamic attributes are then searched depth-first.
    const auto& byName = type->index().byName;
    auto it = byName.find(name);
    if (it != byName.end()) return it->second;
    for (auto& a : dynamicAttributes)
        if (Attribute* f = a->find(name)) return f;
    return nullptr;
}

namespace {
// Returns the owning pointer of attr from the list or any depth below it, or null.
AttributePtr findPtr(const std::vector<AttributePtr>& list, const Attribute* attr)
{
    for (auto& a : list) {
        if (a.get() == attr) return a;
        if (auto c = findPtr(a->children, attr)) return c;
    }
    return nullptr;
}
}  // namespace

AttributePtr Node::attributePtr(const Attribute* attr) const
{
    // Looks in the type's static index first, then among the dynamic attributes. Returns null for
    // an attribute the node does not have.
    const auto& byPointer = type->index().byPointer;
    auto it = byPointer.find(attr);
    if (it != byPointer.end()) return it->second;
    return findPtr(dynamicAttributes, attr);
}

std::vector<AttributePtr> Node::allAttributes() const
{
    // Static attributes come first, then dynamic ones, both top-level only.
    std::vector<AttributePtr> all = type->attributes;
    all.insert(all.end(), dynamicAttributes.begin(), dynamicAttributes.end());
    return all;
}

}  // namespace kivhost
