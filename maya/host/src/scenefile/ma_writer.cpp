// Writer of the host's ASCII scene files: the stand-in's scene as createNode, setAttr,
// parent and connectAttr statements, in centimetres and degrees.
#include "commands/command_util.h"
#include "scenefile/float_texture_files.h"
#include "scenefile/ma_units.h"
#include "scenefile/scene_extras.h"
#include "scenefile/scene_file.h"

#include <maya/MTime.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kivhost::scenefile {

namespace {

// Non-finite values become 0. to_chars with no precision gives the shortest text that reads back
// to the same double, such as "0.1".
std::string num(double d)
{
    if (!std::isfinite(d)) d = 0;
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, d);
    return std::string(buffer, r.ptr);
}

// The float overload gives the shortest text for the float itself, so 0.1f is written as "0.1"
// rather than the digits of its double widening.
std::string numf(float d)
{
    if (!std::isfinite(d)) d = 0;
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, d);
    return std::string(buffer, r.ptr);
}

// Backslash and quote get a backslash, and newline and tab become \n and \t, which the tokenizer's
// string rules turn back into the same text. Other characters pass through raw.
std::string quote(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '\t') {
            out += "\\t";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// These two nodes count as already present in a new scene. They are selected instead of created, a
// connection between the two is not written, and sets among them are named with a ':' prefix.
bool isDefaultNode(const Node* n) { return n->name == "initialShadingGroup" || n->name == "lambert1"; }

class Writer {
  public:
    // The order matters. Memberships are gathered before meshes, which write their group component
    // lists. DAG nodes are written depth-first from the roots, with extra parents added once every
    // path exists. Then depend nodes and curves follow. groupIds must run before connections,
    // which indexes groupIdNames_ by face-group position. Every connectAttr comes last, when all
    // named nodes exist.
    std::string run()
    {
        header();
        collectMemberships();
        for (auto& n : scene_.nodes())
            if (n->isDag() && n->parents.empty()) dagNode(n.get(), nullptr);
        for (auto& [child, parent] : instances_)
            out_ << "parent -s -nc -r -add " << quote(fullPath(child)) << " " << quote(fullPath(parent)) << ";\n";
        for (auto& n : scene_.nodes())
            if (!n->isDag()) dependNode(n.get());
        for (auto& n : scene_.nodes()) animation(n.get());
        groupIds();
        connections();
        out_ << "// End of " << baseName_ << "\n";
        return out_.str();
    }

    std::string baseName_ = "scene.ma";

  private:
    void header()
    {
        out_ << "//Maya ASCII 2020 scene\n//Name: " << baseName_ << "\n//Codeset: UTF-8\n";
        out_ << "requires maya \"2020\";\n";
        std::set<std::string> plugins;
        for (auto& n : scene_.nodes())
            if (n->type->plugin && !n->type->pluginName.empty()) plugins.insert(n->type->pluginName);
        for (auto& p : plugins) out_ << "requires " << quote(p) << " \"1.0\";\n";
        static const std::pair<const char*, MTime::Unit> kUnits[] = {
            {"game", MTime::kGames},      {"film", MTime::kFilm},     {"pal", MTime::kPALFrame},
            {"ntsc", MTime::kNTSCFrame},  {"show", MTime::kShowScan}, {"palf", MTime::kPALField},
            {"ntscf", MTime::kNTSCField}, {"hour", MTime::kHours},    {"min", MTime::kMinutes},
            {"sec", MTime::kSeconds},     {"millisec", MTime::kMilliseconds}};
        const char* time = "film";
        // The UI time unit is matched against the table, and "film" is kept when it has no entry.
        for (auto& [name, unit] : kUnits)
            if (unit == MTime::uiUnit()) time = name;
        out_ << "currentUnit -l centimeter -a degree -t " << time << ";\n";
        bool application = false;
        // fileInfo pairs from the extras are written as they are, and an "application" entry is
        // added only when none of them has that key.
        for (auto& [k, v] : extras().fileInfo) {
            out_ << "fileInfo " << quote(k) << " " << quote(v) << ";\n";
            application = application || k == "application";
        }
        if (!application) out_ << "fileInfo \"application\" \"kivhost\";\n";
    }

    std::string fullPath(const Node* n) const
    {
        auto paths = scene_.pathsTo(n);
        // The first DAG path is used, and a node with no path falls back to its bare name.
        return paths.empty() ? n->name : scene_.fullPathName(paths.front());
    }

    void dagNode(Node* n, Node* parent)
    {
        // A node is created only under its first parent. For parents [A, B], visiting it under B,
        // even before A, queues (node, B) for a later "parent -add". A second visit under the same
        // parent is queued the same way.
        if (written_.count(n) || (parent && n->parents[0] != parent)) {
            // Made under its first parent; the other parents get it as an instance.
            instances_.push_back({n, parent});
            return;
        }
        written_.insert(n);
        // These two names get the -s flag on createNode.
        bool shared = n->name == "persp" || n->name == "perspShape";
        out_ << "createNode " << n->type->name << (shared ? " -s" : "") << " -n " << quote(n->name);
        if (parent) out_ << " -p " << quote(fullPath(parent));
        out_ << ";\n";
        body(n);
        // Children come after the parent's body, so their "-p" path names a node that is already
        // created.
        for (Node* c : n->children) dagNode(c, n);
    }

    void dependNode(Node* n)
    {
        if (isDefaultNode(n)) {
            out_ << "select -ne :" << n->name << ";\n";
        } else {
            out_ << "createNode " << n->type->name << " -n " << quote(n->name) << ";\n";
        }
        body(n);
    }

    void body(Node* n)
    {
        // Nodes the extras mark as plain replay their stored statements verbatim, tab-indented.
        // Attributes are not written for them.
        if (extras().isPlain(n)) {
            auto it = extras().statements.find(n);
            if (it != extras().statements.end())
                for (auto& s : it->second) out_ << "\t" << s << "\n";
            return;
        }
        // Dynamic attributes are declared first, so the setAttr lines below can name them.
        for (auto& a : n->dynamicAttributes) addAttr(a.get());
        if (n->mesh) mesh(n);
        for (auto& a : n->allAttributes()) {
            // Meshes skip these two attributes because mesh() has already written the uvst and
            // cuvs data.
            if (n->mesh && (a->longName == "uvSet" || a->longName == "currentUVSet")) continue;
            attribute(n, a.get(), a->longName, a->shortName);
        }
    }

    void addAttr(const Attribute* a)
    {
        out_ << "\taddAttr -ci true -sn " << quote(a->shortName) << " -ln " << quote(a->longName);
        // Checked in this order: string, message, numeric compound (float3 only for k3Float,
        // otherwise double3), then scalar types. Any numeric type not listed falls back to
        // "double". A default value is written only for scalars.
        if (a->isStringLeaf()) {
            out_ << " -dt \"string\";\n";
            return;
        }
        if (a->kind == Attribute::Kind::Message) {
            out_ << " -at \"message\";\n";
            return;
        }
        if (a->kind == Attribute::Kind::NumericCompound) {
            out_ << " -at \"" << (a->numericType == MFnNumericData::k3Float ? "float3" : "double3") << "\";\n";
            return;
        }
        const char* type = "double";
        switch (a->numericType) {
        case MFnNumericData::kBoolean: type = "bool"; break;
        case MFnNumericData::kInt: type = "long"; break;
        case MFnNumericData::kShort: type = "short"; break;
        case MFnNumericData::kFloat: type = "float"; break;
        default: break;
        }
        out_ << " -at \"" << type << "\"";
        if (!a->defaultValue.numbers.empty()) out_ << " -dv " << num(a->defaultValue.numbers[0]);
        out_ << ";\n";
    }

    bool stored(const Node* n, const std::string& path) const
    {
        // The values map is ordered, so lower_bound finds the first key not below path. That key
        // counts only if it equals path or continues with '.' or '['. For path "translate", the
        // keys "translate.translateX" and "translate[0]" match, but "translateX" does not.
        auto it = n->values.lower_bound(path);
        if (it == n->values.end() || it->first.compare(0, path.size(), path) != 0) return false;
        return it->first.size() == path.size() || it->first[path.size()] == '.' || it->first[path.size()] == '[';
    }

    // One attribute (and its elements and children) when the node holds a value for it.
    void attribute(Node* n, const Attribute* a, const std::string& path, const std::string& shortPath)
    {
        if (!a->storable || !a->writable || a->kind == Attribute::Kind::Message ||
            a->kind == Attribute::Kind::LightData || a->internal)
            return;
        if (!stored(n, path)) return;
        // An array path without an index expands to each recorded index; indices {0, 3} give
        // "path[0]" and "path[3]". An array with no recorded indices writes nothing.
        if (a->array && path.back() != ']') {
            auto it = n->arrayIndices.find(path);
            if (it == n->arrayIndices.end()) return;
            for (int i : it->second)
                attribute(n, a, path + "[" + std::to_string(i) + "]", shortPath + "[" + std::to_string(i) + "]");
            return;
        }
        if (a->kind == Attribute::Kind::Compound) {
            // The long path finds stored values and the short path is what setAttr writes, so both
            // grow together.
            for (auto& c : a->children) attribute(n, c.get(), path + "." + c->longName, shortPath + "." + c->shortName);
            return;
        }
        Value v;
        MPlug plug;
        std::string ignored;
        // A path that does not resolve to a plug on the node is skipped.
        if (!scene_.plugOnNode(scene_.shared(n), path, plug, ignored)) return;
        // Stored values, not evaluated ones: a connection or a curve feeds the plug again.
        if (a->kind == Attribute::Kind::NumericCompound) {
            // Each child takes its stored value, else its own default, else 0. If only translateX
            // = 5 is stored, the children write 5 and then their defaults.
            for (auto& c : a->children) {
                auto it = n->values.find(path + "." + c->longName);
                double d = it != n->values.end() && !it->second.numbers.empty() ? it->second.numbers[0]
                           : c->defaultValue.numbers.empty()                     ? 0.0
                                                                                 : c->defaultValue.numbers[0];
                v.numbers.push_back(d);
            }
        } else {
            auto it = n->values.find(path);
            if (it == n->values.end()) return;
            v = it->second;
        }
        // The short path is relative to the node selected by the preceding createNode, for example
        // ".t".
        out_ << "\tsetAttr \"." << shortPath << "\"";
        if (a->isStringLeaf()) {
            out_ << " -type \"string\" " << quote(v.text) << ";\n";
            return;
        }
        if (a->isMatrixLeaf()) {
            out_ << " -type \"matrix\"";
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) out_ << " " << num(v.matrix.matrix[r][c]);
            out_ << ";\n";
            return;
        }
        if (a->kind == Attribute::Kind::Typed) {
            out_ << ";\n";
            return;
        }
        // Angles are stored in radians and written in degrees, matching "-a degree" in the header.
        double factor = commands::isAngleAttribute(a) ? 180.0 / M_PI : 1.0;
        if (a->kind == Attribute::Kind::NumericCompound) {
            bool isFloat = a->numericType == MFnNumericData::k3Float || a->numericType == MFnNumericData::k2Float;
            // The type name carries the value count, for example "double3" or "float2".
            out_ << " -type \"" << (isFloat ? "float" : "double") << v.numbers.size() << "\"";
        } else if (v.numbers.size() > 1) {
            out_ << " -type \"double" << v.numbers.size() << "\"";
        }
        // Single-precision values are written as the shortest text that reads back the same float.
        bool single = a->kind == Attribute::Kind::NumericCompound
                          ? !a->children.empty() && a->children[0]->numericType == MFnNumericData::kFloat
                          : a->numericType == MFnNumericData::kFloat || a->numericType == MFnNumericData::k2Float ||
                                a->numericType == MFnNumericData::k3Float;
        for (double d : v.numbers) {
            // A single boolean is written as yes or no.
            if (a->numericType == MFnNumericData::kBoolean && v.numbers.size() == 1)
                out_ << (d != 0 ? " yes" : " no");
            else if (single && factor == 1.0)
                out_ << " " << numf(static_cast<float>(d));
            else
                out_ << " " << num(d * factor);
        }
        out_ << ";\n";
    }

    // ---- Meshes

    struct Group {
        // The mesh shape whose faces, or whole object, belong to the set.
        Node* shape;
        // Instance number in iog[]. It is clamped to at least 0 for face groups; whole members
        // keep it, and -1 means the plain .iog plug.
        int instance;
        // The og[] slot, counted per (shape, instance) in membership order; -1 for whole members.
        int index;
        std::vector<int> faces;
        // The set node that holds this member.
        Node* set;
    };

    // Whole-object members go to whole_ and face members to groups_, and order_ records how the
    // two were interleaved. Face groups on the same shape and instance get og indices 0, 1, 2...
    // in the order found. Dead, null or non-DAG members are dropped.
    void collectMemberships()
    {
        std::map<std::pair<Node*, int>, int> next;
        for (auto& s : scene_.nodes()) {
            if (!s->hasFn(MFn::kSet)) continue;
            for (auto& m : s->members) {
                if (!m.node || !m.node->alive || !m.node->isDag()) continue;
                if (m.faces.empty()) {
                    order_.push_back({true, whole_.size()});
                    whole_.push_back({m.node, m.instance, -1, {}, s.get()});
                    continue;
                }
                int instance = std::max(0, m.instance);
                int index = next[{m.node, instance}]++;
                order_.push_back({false, groups_.size()});
                groups_.push_back({m.node, instance, index, m.faces, s.get()});
            }
        }
    }

    // Collapses runs of ascending consecutive faces: {0, 1, 2, 5} gives "f[0:2]" "f[5]" with count
    // 2. Only adjacent entries are merged, so an unsorted list gives more entries.
    static std::string faceRanges(const std::vector<int>& faces, int& count)
    {
        std::string s;
        count = 0;
        for (size_t i = 0; i < faces.size();) {
            size_t j = i;
            while (j + 1 < faces.size() && faces[j + 1] == faces[j] + 1) ++j;
            s += " \"f[" + std::to_string(faces[i]) + (j > i ? ":" + std::to_string(faces[j]) : std::string()) + "]\"";
            ++count;
            i = j + 1;
        }
        return s;
    }

    void mesh(Node* n)
    {
        const MeshData& m = *n->mesh;
        for (auto& g : groups_) {
            if (g.shape != n) continue;
            int count = 0;
            std::string ranges = faceRanges(g.faces, count);
            // Each face group's componentList is written into its own iog[].og[] slot on the
            // shape.
            out_ << "\tsetAttr \".iog[" << g.instance << "].og[" << g.index << "].gcl\" -type \"componentList\" "
                 << count << ranges << ";\n";
        }
        for (size_t k = 0; k < m.uvSets.size(); ++k) {
            const auto& set = m.uvSets[k];
            out_ << "\tsetAttr \".uvst[" << k << "].uvsn\" -type \"string\" " << quote(set.name) << ";\n";
            if (set.u.empty()) continue;
            // UV pairs are written with their count and a 0:n-1 range, eight pairs per line. A u
            // with no matching v is paired with 0.
            out_ << "\tsetAttr -s " << set.u.size() << " \".uvst[" << k << "].uvsp[0:" << set.u.size() - 1
                 << "]\" -type \"float2\"";
            for (size_t i = 0; i < set.u.size(); ++i) {
                if (i % 8 == 0) out_ << "\n\t\t";
                else out_ << " ";
                out_ << numf(set.u[i]) << " " << numf(i < set.v.size() ? set.v[i] : 0.0f);
            }
            out_ << ";\n";
        }
        out_ << "\tsetAttr \".cuvs\" -type \"string\" " << quote(m.currentUVSet) << ";\n";
        if (!m.colorSets.empty()) {
            // The display-colours flag and the current colour set are written only when a colour
            // set exists.
            out_ << "\tsetAttr \".dcol\" yes;\n";
            out_ << "\tsetAttr \".ccls\" -type \"string\" " << quote(m.currentColorSet) << ";\n";
        }
        for (size_t k = 0; k < m.colorSets.size(); ++k) {
            const auto& set = m.colorSets[k];
            out_ << "\tsetAttr \".clst[" << k << "].clsn\" -type \"string\" " << quote(set.name) << ";\n";
            out_ << "\tsetAttr \".clst[" << k << "].rprt\" " << set.representation << ";\n";
            if (set.clamped) out_ << "\tsetAttr \".clst[" << k << "].clam\" yes;\n";
            if (set.colors.empty()) continue;
            out_ << "\tsetAttr -s " << set.colors.size() << " \".clst[" << k << "].clsp[0:" << set.colors.size() - 1
                 << "]\"";
            for (size_t i = 0; i < set.colors.size(); ++i) {
                out_ << (i % 4 == 0 ? "\n\t\t" : " ");
                const auto& c = set.colors[i];
                out_ << numf(c[0]) << " " << numf(c[1]) << " " << numf(c[2]) << " " << numf(c[3]);
            }
            out_ << ";\n";
        }
        if (!m.points.empty()) {
            out_ << "\tsetAttr -s " << m.points.size() << " \".vt[0:" << m.points.size() - 1 << "]\"";
            for (size_t i = 0; i < m.points.size(); ++i) {
                out_ << (i % 4 == 0 ? "\n\t\t" : " ");
                out_ << num(m.points[i][0]) << " " << num(m.points[i][1]) << " " << num(m.points[i][2]);
            }
            out_ << ";\n";
        }
        // A mesh with no faces gets no edge, normal or face data.
        if (m.faceCounts.empty()) return;
        // Edges: each vertex pair once, faces name them by index, negative when walked backwards.
        std::map<std::pair<int, int>, int> edgeIndex;
        std::vector<std::pair<int, int>> edges;
        std::vector<int> faceEdges;
        faceEdges.reserve(m.faceVertices.size());
        auto offsets = m.faceOffsets();
        // Each undirected vertex pair gets one edge index, stored in the direction it was first
        // walked. Walking it the other way returns -e-1. If edge 0 is (0,1), walking 1→0 gives -1,
        // which keeps edge 0 distinguishable from its reverse.
        auto edgeOf = [&](int a, int b) {
            auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto it = edgeIndex.find(key);
            int e;
            if (it == edgeIndex.end()) {
                e = static_cast<int>(edges.size());
                edgeIndex[key] = e;
                edges.push_back({a, b});
            } else {
                e = it->second;
            }
            return edges[e].first == a ? e : -e - 1;
        };
        // The k-th edge of a face runs from corner k to corner k+1, wrapping to corner 0 at the
        // end.
        for (size_t f = 0; f < m.faceCounts.size(); ++f)
            for (int k = 0; k < m.faceCounts[f]; ++k)
                faceEdges.push_back(edgeOf(m.faceVertices[offsets[f] + k],
                                           m.faceVertices[offsets[f] + (k + 1) % m.faceCounts[f]]));
        // Holes name their edges like faces do; they are written after their face.
        std::vector<std::vector<size_t>> holesOf(m.faceCounts.size());
        std::vector<std::vector<int>> holeEdges(m.holes.size());
        for (size_t h = 0; h < m.holes.size(); ++h) {
            const auto& hole = m.holes[h];
            // A hole is kept only if its face index is in range, it has vertices, and every vertex
            // indexes an existing point. Other holes are neither listed under a face nor given
            // edges.
            bool valid = hole.face >= 0 && hole.face < m.faceCount() && !hole.vertices.empty();
            for (int v : hole.vertices) valid = valid && v >= 0 && v < static_cast<int>(m.points.size());
            if (!valid) continue;
            holesOf[static_cast<size_t>(hole.face)].push_back(h);
            const size_t n = hole.vertices.size();
            for (size_t k = 0; k < n; ++k) holeEdges[h].push_back(edgeOf(hole.vertices[k], hole.vertices[(k + 1) % n]));
        }
        out_ << "\tsetAttr -s " << edges.size() << " \".ed[0:" << edges.size() - 1 << "]\"";
        for (size_t i = 0; i < edges.size(); ++i) {
            out_ << (i % 6 == 0 ? "\n\t\t" : " ");
            // Every edge is written as its two vertices and a 0 flag, six edges per line.
            out_ << edges[i].first << " " << edges[i].second << " 0";
        }
        out_ << ";\n";
        // Normals are written only when there is one normal id per face corner. An id outside the
        // normals list writes 1e20 in each component.
        if (m.normalIds.size() == m.faceVertices.size()) {
            out_ << "\tsetAttr -s " << m.faceVertices.size() << " \".n[0:" << m.faceVertices.size() - 1
                 << "]\" -type \"float3\"";
            for (size_t i = 0; i < m.normalIds.size(); ++i) {
                int id = m.normalIds[i];
                std::array<float, 3> nn = id >= 0 && id < static_cast<int>(m.normals.size()) ? m.normals[id]
                                                                                             : std::array<float, 3>{1e20f, 1e20f, 1e20f};
                out_ << (i % 4 == 0 ? "\n\t\t" : " ") << numf(nn[0]) << " " << numf(nn[1]) << " " << numf(nn[2]);
            }
            out_ << ";\n";
        }
        // The -ch count covers face corners plus hole edges: a quad with a triangular hole gives 4
        // + 3 = 7.
        size_t loopCorners = m.faceVertices.size();
        for (const auto& e : holeEdges) loopCorners += e.size();
        out_ << "\tsetAttr -s " << m.faceCounts.size() << " -ch " << loopCorners << " \".fc[0:"
             << m.faceCounts.size() - 1 << "]\" -type \"polyFaces\"";
        for (size_t f = 0; f < m.faceCounts.size(); ++f) {
            int count = m.faceCounts[f];
            out_ << "\n\t\tf " << count;
            for (int k = 0; k < count; ++k) out_ << " " << faceEdges[offsets[f] + k];
            for (size_t s = 0; s < m.uvSets.size(); ++s) {
                const auto& ids = m.uvSets[s].uvIds;
                // UV ids are written for a face only when the set has one id per face corner and
                // every id on this face is non-negative.
                if (ids.size() != m.faceVertices.size()) continue;
                bool complete = true;
                for (int k = 0; k < count; ++k) complete = complete && ids[offsets[f] + k] >= 0;
                if (!complete) continue;
                out_ << "\n\t\tmu " << s << " " << count;
                for (int k = 0; k < count; ++k) out_ << " " << ids[offsets[f] + k];
            }
            for (size_t s = 0; s < m.colorSets.size(); ++s) {
                const auto& ids = m.colorSets[s].colorIds;
                if (ids.size() != m.faceVertices.size()) continue;
                bool any = false;
                // Colour ids need just one non-negative id on the face, and negative ones are
                // written as they are.
                for (int k = 0; k < count; ++k) any = any || ids[offsets[f] + k] >= 0;
                if (!any) continue;
                out_ << "\n\t\tmc " << s << " " << count;
                for (int k = 0; k < count; ++k) out_ << " " << ids[offsets[f] + k];
            }
            for (size_t h : holesOf[f]) {
                const auto& hole = m.holes[h];
                out_ << "\n\t\th " << holeEdges[h].size();
                for (int e : holeEdges[h]) out_ << " " << e;
                for (size_t s = 0; s < m.uvSets.size(); ++s) {
                    // Hole UVs and colours are looked up by set name, but written with the set's
                    // position s.
                    auto it = hole.uvIds.find(m.uvSets[s].name);
                    if (it == hole.uvIds.end() || it->second.size() != hole.vertices.size()) continue;
                    bool complete = true;
                    for (int id : it->second) complete = complete && id >= 0;
                    if (!complete) continue;
                    out_ << "\n\t\tmu " << s << " " << it->second.size();
                    for (int id : it->second) out_ << " " << id;
                }
                for (size_t s = 0; s < m.colorSets.size(); ++s) {
                    auto it = hole.colorIds.find(m.colorSets[s].name);
                    if (it == hole.colorIds.end() || it->second.size() != hole.vertices.size()) continue;
                    out_ << "\n\t\tmc " << s << " " << it->second.size();
                    for (int id : it->second) out_ << " " << id;
                }
            }
        }
        out_ << ";\n";
    }

    // ---- Animation, set membership and connections

    void animation(Node* n)
    {
        // One curve node is made per animated plug. It is typed as angular, linear or unitless
        // from the attribute, and its keys go into ktv as frame/value pairs.
        for (auto& [path, keys] : n->animCurves) {
            if (keys.empty()) continue;
            MPlug plug;
            std::string ignored;
            if (!scene_.plugOnNode(scene_.shared(n), path, plug, ignored)) continue;
            Attribute* a = plugAttribute(plug);
            bool angle = commands::isAngleAttribute(a), linear = isLinearAttribute(a);
            // The leaf is the text after the last '.', so "t.tx" gives "tx". Non-alphanumeric
            // characters then become '_', so "a[0]" gives "a_0_".
            std::string leaf = path.substr(path.rfind('.') == std::string::npos ? 0 : path.rfind('.') + 1);
            std::string name = n->name + "_" + leaf;
            for (char& c : name)
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
            std::string unique = name;
            // A name already in the scene or already used here gets the first free numeric suffix:
            // "pCube1_tx", then "pCube1_tx1", "pCube1_tx2".
            for (int k = 1; scene_.find(unique) || usedNames_.count(unique); ++k) unique = name + std::to_string(k);
            usedNames_.insert(unique);
            out_ << "createNode " << (angle ? "animCurveTA" : linear ? "animCurveTL" : "animCurveTU") << " -n "
                 << quote(unique) << ";\n";
            out_ << "\tsetAttr \".tan\" 2;\n\tsetAttr \".wgt\" no;\n";
            out_ << "\tsetAttr -s " << keys.size() << " \".ktv[0:" << keys.size() - 1 << "]\"";
            // Angular key values are converted to degrees; linear and unitless values are written
            // as stored.
            for (auto& k : keys) out_ << " " << num(k.frame) << " " << num(angle ? k.value * 180.0 / M_PI : k.value);
            out_ << ";\n";
            // The curve-to-plug link is kept so that connections() can write it after all nodes
            // exist.
            curveLinks_.push_back({unique, n->name + "." + path});
        }
    }

    void groupIds()
    {
        // One groupId node per face group, in groups_ order, so groupIdNames_[i] belongs to
        // groups_[i]. Each takes the first free "groupIdN" from N = 1.
        for (size_t i = 0; i < groups_.size(); ++i) {
            std::string id = "groupId1";
            for (int k = 1; scene_.find(id) || usedNames_.count(id); ++k) id = "groupId" + std::to_string(k);
            usedNames_.insert(id);
            out_ << "createNode groupId -n " << quote(id) << ";\n\tsetAttr \".ihi\" 0;\n";
            groupIdNames_.push_back(id);
        }
    }

    std::string plugText(const MPlug& p) const
    {
        Node* n = plugNode(p);
        // "?" stands in when the plug has no node.
        return (n ? n->name : std::string("?")) + "." + plugPath(p);
    }

    void connections()
    {
        for (auto& c : scene_.connections()) {
            Node* a = plugNode(c.source);
            Node* b = plugNode(c.destination);
            // Connections whose ends are missing or dead are dropped.
            if (!a || !b || !a->alive || !b->alive) continue;
            if (isDefaultNode(a) && isDefaultNode(b)) continue;  // a new scene has it already
            out_ << "connectAttr " << quote(plugText(c.source)) << " " << quote(plugText(c.destination)) << ";\n";
        }
        for (auto& [curve, target] : curveLinks_)
            out_ << "connectAttr " << quote(curve + ".o") << " " << quote(target) << ";\n";
        // Members in the order the sets hold them, whole objects and face groups alike.
        for (auto& [isWhole, i] : order_) {
            if (isWhole) {
                auto& w = whole_[i];
                // A whole member with instance -1 connects the plain .iog plug; otherwise it
                // connects the numbered element.
                std::string iog = w.instance >= 0 ? ".iog[" + std::to_string(w.instance) + "]" : ".iog";
                out_ << "connectAttr " << quote(fullPath(w.shape) + iog) << " " << quote(setName(w.set) + ".dsm")
                     << " -na;\n";
                continue;
            }
            auto& g = groups_[i];
            // Each face group needs four links: groupId.id to the group's gid, the set's mwc to
            // its gco, the group itself into the set's dsm, and groupId.msg into the set's gn.
            std::string og = fullPath(g.shape) + ".iog[" + std::to_string(g.instance) + "].og[" + std::to_string(g.index) + "]";
            out_ << "connectAttr " << quote(groupIdNames_[i] + ".id") << " " << quote(og + ".gid") << ";\n";
            out_ << "connectAttr " << quote(setName(g.set) + ".mwc") << " " << quote(og + ".gco") << ";\n";
            out_ << "connectAttr " << quote(og) << " " << quote(setName(g.set) + ".dsm") << " -na;\n";
            out_ << "connectAttr " << quote(groupIdNames_[i] + ".msg") << " " << quote(setName(g.set) + ".gn")
                 << " -na;\n";
        }
        // The host's own bookkeeping: lights light the scene through the default light set,
        // shading groups render through the render partition.
        for (auto& n : scene_.nodes()) {
            if (n->hasFn(MFn::kLight))
                for (Node* t : n->parents) out_ << "connectAttr " << quote(fullPath(t) + ".iog") << " \":defaultLightSet.dsm\" -na;\n";
            if (n->hasFn(MFn::kShadingEngine) && !isDefaultNode(n.get()))
                out_ << "connectAttr " << quote(n->name + ".pa") << " \":renderPartition.st\" -na;\n";
            if ((n->hasFn(MFn::kLambert) || n->hasFn(MFn::kSurfaceShader)) && !isDefaultNode(n.get()))
                out_ << "connectAttr " << quote(n->name + ".msg") << " \":defaultShaderList1.s\" -na;\n";
        }
        for (auto& c : extras().connections) {
            if (!c.source->alive || !c.destination->alive) continue;
            // The stored attribute suffixes are appended directly to the node names, and -na is
            // added only when requested.
            out_ << "connectAttr " << quote(c.source->name + c.sourceAttr) << " "
                 << quote(c.destination->name + c.destinationAttr) << (c.nextAvailable ? " -na" : "") << ";\n";
        }
    }

    // Default nodes are addressed with a ':' prefix in connectAttr.
    std::string setName(const Node* s) const { return isDefaultNode(s) ? ":" + s->name : s->name; }

    Scene& scene_ = Scene::get();
    std::ostringstream out_;
    // Nodes already created, so that a second visit becomes an instance.
    std::set<const Node*> written_;
    // Pairs of (node, extra parent) for the "parent -add" lines.
    std::vector<std::pair<Node*, Node*>> instances_;
    std::vector<Group> groups_, whole_;
    std::vector<std::pair<bool, size_t>> order_;  // (whole object?, index into whole_ or groups_)
    std::vector<std::string> groupIdNames_;
    std::vector<std::pair<std::string, std::string>> curveLinks_;
    // Names handed out to curve and groupId nodes in this write, so that two new nodes never share
    // one.
    std::set<std::string> usedNames_;
};

}  // namespace

std::string sceneFileText(const std::string& name)
{
    // The name only appears in the header and the closing comment.
    Writer writer;
    writer.baseName_ = name;
    return writer.run();
}

bool writeSceneFile(const std::string& path, std::string& error)
{
    // The images first: their nodes then name the files in the text.
    if (!writeFloatTextureImages(path, error)) return false;
    size_t slash = path.rfind('/');
    // Only the part after the last '/' goes into the text: "/tmp/a/scene.ma" gives "scene.ma".
    std::string text = sceneFileText(slash == std::string::npos ? path : path.substr(slash + 1));
    return writeFileWhole(path, text, error);
}

}  // namespace kivhost::scenefile
