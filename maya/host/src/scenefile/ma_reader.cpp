// Reader of the host's ASCII scene files: runs the file's statements against the scene's core
// API (never through the MEL interpreter).
#include "commands/command_util.h"
#include "scenefile/float_texture_files.h"
#include "scenefile/history.h"
#include "scenefile/ma_tokenizer.h"
#include "scenefile/ma_units.h"
#include "scenefile/scene_extras.h"
#include "scenefile/scene_file.h"

#include <maya/MTime.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

namespace kivhost::scenefile {

namespace {

// UV sets a mesh may have: each costs an index per face corner, so the count is bounded.
constexpr int kMaxUVSets = 256;
// The largest value a signed 32-bit index can hold; splitPath rejects any element index above it,
// so later casts to int cannot overflow.
constexpr long long kMaxIndex = 2147483647;

// Parses a whole token as a number; also the host's boolean words.
bool parseNumber(const Token& t, double& out)
{
    // The boolean words are checked before strtod so that "on" or "yes" read as 1 and "off" or
    // "no" as 0 wherever a number is expected.
    const std::string& s = t.text;
    if (s == "yes" || s == "on" || s == "true") {
        out = 1;
        return true;
    }
    if (s == "no" || s == "off" || s == "false") {
        out = 0;
        return true;
    }
    if (s.empty()) return false;
    char* end = nullptr;
    // strtod must consume the whole token: "3abc" stops early and is rejected. A token such as
    // "1e400" parses to infinity and is also rejected by the isfinite test.
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(out);
}

// A flag is an unquoted '-' followed by a letter, so negative numbers such as "-1" or "-0.5" stay
// values rather than flags.
bool isFlag(const Token& t)
{
    return !t.quoted && t.text.size() > 1 && t.text[0] == '-' && std::isalpha(static_cast<unsigned char>(t.text[1]));
}

// An attribute path split into its pieces: "uvst[0].uvsp[0:13]" gives
// {"uvst", 0, 0}, {"uvsp", 0, 13}; an element without index has first = -1.
struct PathPart {
    // The attribute name as written, short or long; callers compare it with both through is().
    std::string name;
    // first is -1 when the piece has no brackets; last equals first for a single index, is the end
    // of a range such as [0:13], and is -2 for "[*]".
    long long first = -1, last = -1;
};

bool splitPath(const std::string& text, std::vector<PathPart>& parts)
{
    parts.clear();
    std::string s = text;
    // Relative paths (".vt[0]") and bare ones ("vt[0]") split the same way.
    if (!s.empty() && s[0] == '.') s.erase(0, 1);
    size_t pos = 0;
    // Each pass takes the text up to the next '.', so "a.b.c" yields three parts. An empty piece
    // from "a..b" or a trailing dot fails on the empty-name check.
    while (pos <= s.size()) {
        size_t dot = s.find('.', pos);
        std::string piece = s.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
        PathPart p;
        size_t bracket = piece.find('[');
        p.name = piece.substr(0, bracket);
        if (p.name.empty()) return false;
        if (bracket != std::string::npos) {
            // The piece must end in ']': "f[2" or "f[2]x" is malformed.
            if (piece.back() != ']') return false;
            // Takes what lies between '[' and the closing ']', so "f[2:5]" gives "2:5".
            std::string inside = piece.substr(bracket + 1, piece.size() - bracket - 2);
            size_t colon = inside.find(':');
            char* end = nullptr;
            std::string a = inside.substr(0, colon);
            // "[*]" means every element; first 0 with last -2 lets callers tell it from a real
            // range.
            if (a == "*") {
                p.first = 0;
                p.last = -2;  // all
            } else {
                // Indices are 32-bit in the host; larger ones are malformed.
                p.first = std::strtoll(a.c_str(), &end, 10);
                // Requires the digits to fill the whole text before ':' (or before ']'), so "[2x]"
                // and "[]" are rejected, as are negative indices.
                if (a.empty() || *end || p.first < 0 || p.first > kMaxIndex) return false;
                p.last = p.first;
                if (colon != std::string::npos) {
                    std::string b = inside.substr(colon + 1);
                    p.last = std::strtoll(b.c_str(), &end, 10);
                    // The end of a range may not come before its start: "[5:3]" fails, while
                    // "[3:3]" is a one-element range.
                    if (b.empty() || *end || p.last < p.first || p.last > kMaxIndex) return false;
                }
            }
        }
        parts.push_back(p);
        // Stops after the last piece; otherwise continues just past the dot.
        if (dot == std::string::npos) break;
        pos = dot + 1;
    }
    // A path always yields at least one part, because an empty name returns false first.
    return !parts.empty();
}

// Matches an attribute name against its short and long spellings, since a file may use either.
bool is(const std::string& name, const char* shortName, const char* longName)
{
    return name == shortName || name == longName;
}

// Re-quotes a statement for keeping it as text.
std::string statementText(const Statement& st)
{
    // Rebuilds the statement from its tokens so it can be stored and written out again; quoted
    // tokens are quoted again and bare ones copied as they are.
    std::string out;
    for (size_t i = 0; i < st.words.size(); ++i) {
        if (i) out += ' ';
        const Token& t = st.words[i];
        if (!t.quoted) {
            out += t.text;
            continue;
        }
        out += '"';
        for (char c : t.text) {
            // Quotes and backslashes inside a quoted word are escaped again: the word say "hi"
            // comes out as "say \"hi\"".
            if (c == '"' || c == '\\') out += '\\';
            // A newline inside a quoted word becomes the two characters \n, which keeps the stored
            // statement on one line.
            if (c == '\n') {
                out += "\\n";
                continue;
            }
            out += c;
        }
        out += '"';
    }
    // The trailing ';' makes the text a complete statement again.
    return out + ";";
}

// Mesh data gathered from a shape's attributes; made into the shape's mesh at the end.
struct MeshBuild {
    // Vertex positions from vt/vrts, filled in order by fillArray with no gaps.
    std::vector<std::array<double, 3>> vertices;
    // Per-vertex offsets from pt/pnts, keyed by vertex index. A map lets a file name any index;
    // buildMesh adds only those that fall inside the final point list.
    std::map<long long, std::array<double, 3>> tweaks;
    // Each edge keeps its two vertex indices; polyFaces edge numbers index into this list to find
    // face corners.
    std::vector<std::array<int, 2>> edges;
    MeshData faces;  // faceCounts, faceVertices; uv ids per set index below
    // Each list has one id per face corner, -1 where the file gave none, so index i matches
    // faces.faceVertices[i].
    std::map<int, std::vector<int>> uvIds;  // per uvst index, aligned with faces.faceVertices
    std::map<int, std::string> uvNames;
    // Flat list: UV k sits at positions 2k and 2k+1.
    std::map<int, std::vector<float>> uvPoints;  // u v pairs
    // Normals are read per face corner; buildMesh uses them only when their count equals the
    // corner count.
    std::vector<std::array<float, 3>> normals;   // per face-vertex
    // The currentUVSet name; it takes effect in buildMesh only if a set of that name exists.
    std::string currentUV;
    // Keyed by (instance, object group) as the file numbers them; finish() looks these lists up
    // when a group joins a set.
    std::map<std::pair<int, int>, std::vector<std::string>> groupComponents;  // (iog, og) -> "f[0:3]"
    // buildMesh evaluates this history chain only when the shape has no stored geometry.
    std::string history;  // file name of the node feeding inMesh
    // A hole is recorded against the face it follows; its corner vertices and ids are held apart
    // from the face corners.
    struct Hole {
        int face;
        std::vector<int> vertices;
        std::map<int, std::vector<int>> uvIds;     // per uvst index
        std::map<int, std::vector<int>> colorIds;  // per clst index
    };
    std::vector<Hole> holes;
    std::map<int, std::vector<int>> colorIds;  // per clst index, aligned with faces.faceVertices
    std::map<int, std::string> colorNames;
    std::map<int, std::vector<std::array<float, 4>>> colorPoints;
    std::map<int, int> colorRepresentation;
    std::map<int, bool> colorClamped;
    std::string currentColor;
    // Set by vt or polyFaces statements; it decides between stored geometry and history in
    // buildMesh.
    bool hasGeometry = false;
    // Makes the warning about old-style face colours appear once per mesh.
    bool warnedColours = false;
};

// One dagSetMembers connection, held until finish() because faces and group components are known
// only once every mesh is built.
struct Membership {
    Node* shape;
    // Also -1 when the plug named iog without an index, since splitPath leaves first at -1.
    int instance;  // iog index, -1 when not given
    int group;     // og index, -1 for the whole object
    Node* set;
};

class Reader {
  public:
    // Label prefixes every warning and error (a path or other caller text); summary may be null,
    // in which case no counts are kept.
    Reader(const std::string& label, std::ostream& warnings, ReadSummary* summary)
        : label_(label), warnings_(warnings), summary_(summary)
    {
    }

    bool run(std::string_view text, std::string& error)
    {
        // Binary scene files begin with one of these four-byte chunk tags; they are refused before
        // tokenizing because the tokenizer reads only text.
        if (text.size() >= 4 && (text.substr(0, 4) == "FOR4" || text.substr(0, 4) == "FOR8" ||
                                 text.substr(0, 4) == "CAT4" || text.substr(0, 4) == "CAT8")) {
            error = label_ + " line 1: this is a binary scene file; only ASCII scene files (.ma) can be read";
            return false;
        }
        // Kept so parseSetAttr can reject -size values larger than the file could hold.
        textSize_ = text.size();
        Tokenizer tokenizer(text);
        Statement st;
        std::string fault;
        bool ok = true;
        while (true) {
            // next() returns false at the end of the text with fault left empty; a non-empty fault
            // is a tokenizer error.
            if (!tokenizer.next(st, fault)) {
                if (!fault.empty()) {
                    error = label_ + " line " + std::to_string(tokenizer.errorLine()) + ": " + fault;
                    ok = false;
                }
                break;
            }
            // The first failing statement stops the read; its line comes from the statement, not
            // the tokenizer.
            if (!statement(st, fault)) {
                error = label_ + " line " + std::to_string(st.line) + ": " + fault;
                ok = false;
                break;
            }
        }
        // Runs even after an error, so meshes, set memberships and default shading are still
        // applied to everything read before the failure.
        finish();
        // The summary's warning count is added to, not replaced, so one summary can accumulate
        // several reads.
        if (summary_) summary_->warnings += warningCount_;
        return ok;
    }

  private:
    void warn(const std::string& message)
    {
        // Every warning is written in the host's "// Warning:" form so the output stream reads
        // like the host's own messages.
        warnings_ << "// Warning: " << label_ << ": " << message << "\n";
        ++warningCount_;
    }

    // ---- Names

    Node* resolve(std::string name) const
    {
        while (!name.empty() && name[0] == ':') name.erase(0, 1);
        // A name made only of ':' characters resolves to nothing.
        if (name.empty()) return nullptr;
        // Names containing '|' are DAG paths and are looked up by the file's own paths, which
        // remember() stores with a leading '|'.
        if (name.find('|') != std::string::npos) {
            // A path without a leading '|' is tried as if it began at the root: "grp|cube" is
            // looked up as "|grp|cube".
            std::string full = name[0] == '|' ? name : "|" + name;
            auto it = byPath_.find(full);
            if (it != byPath_.end()) return it->second;
            // A relative path is then matched as a suffix: "grp|cube" finds "|root|grp|cube"
            // because that stored path is longer and ends with "|grp|cube". The first match in map
            // order is returned.
            if (name[0] != '|') {
                // A partial path: the one full path that ends with it.
                for (auto& [p, n] : byPath_)
                    if (p.size() > full.size() && p.compare(p.size() - full.size(), full.size(), full) == 0) return n;
            }
            // The leaf name after the last '|', used for the fallback lookup.
            std::string last = name.substr(name.rfind('|') + 1);
            // When no path matched, relative paths (and any path while no DAG node is stored) fall
            // back to resolving the leaf alone; only an absolute path goes to the scene's own
            // lookup.
            if (byPath_.empty() || name[0] != '|') return resolve(last);
            NodePtr n = scene_.find(name);
            return n.get();
        }
        // Plain names are looked up by the file's name first, which finds nodes that validName
        // renamed, then by the scene's name.
        auto it = byName_.find(name);
        if (it != byName_.end()) return it->second;
        NodePtr n = scene_.find(name);
        return n.get();
    }

    // "node.attr" split at the first '.' after the node name (which may be a DAG path).
    static bool splitPlug(const std::string& text, std::string& node, std::string& attr)
    {
        // Splits at the first '.', and attr keeps that dot: "pCube1.tx" gives node "pCube1" and
        // attr ".tx". A text starting with '.' names no node and is rejected.
        size_t dot = text.find('.');
        if (dot == std::string::npos || dot == 0) return false;
        node = text.substr(0, dot);
        attr = text.substr(dot);
        return true;
    }

    // Records the file's name for a node so later statements can find it even after validName
    // changed it or the scene made it unique.
    void remember(Node* n, const std::string& fileName, Node* parent)
    {
        // The first node registered under a name keeps it; a later node with the same file name is
        // reachable only by path.
        if (!byName_.count(fileName)) byName_[fileName] = n;
        if (n->isDag()) {
            // Builds the full path from the parent's stored path: parent "|grp" and name "cube"
            // give "|grp|cube"; with no parent, or a parent not read from this file, it is
            // "|cube".
            std::string full = (parent && filePath_.count(parent) ? filePath_[parent] : std::string()) + "|" + fileName;
            byPath_[full] = n;
            filePath_[n] = full;
        }
    }

    // ---- Statements

    bool statement(const Statement& st, std::string& error)
    {
        // Dispatch on the command word; each handler returns false only for an error that stops
        // the read.
        const std::string& cmd = st.words[0].text;
        if (cmd == "createNode") return createNode(st, error);
        if (cmd == "setAttr") return setAttr(st, error);
        if (cmd == "connectAttr") return connectAttr(st, error);
        if (cmd == "select") return select(st, error);
        if (cmd == "currentUnit") return currentUnit(st, error);
        if (cmd == "parent") return parent(st, error);
        if (cmd == "addAttr") return addAttr(st, error);
        if (cmd == "fileInfo") {
            // fileInfo keeps its first two arguments as a key/value pair; statements with fewer
            // are ignored.
            if (st.words.size() >= 3) extras().fileInfo.push_back({st.words[1].text, st.words[2].text});
            return true;
        }
        // These commands are accepted and skipped silently.
        if (cmd == "requires" || cmd == "rename" || cmd == "relationship" || cmd == "lockNode" ||
            cmd == "dataStructure" || cmd == "disconnectAttr" || cmd == "file" || cmd == "workspace")
            return true;
        // Any other command is skipped with one warning per command name, however often it
        // appears.
        if (!warnedCommands_.count(cmd)) {
            warnedCommands_.insert(cmd);
            warn("the command '" + cmd + "' is not part of the scene format's subset; skipped");
        }
        return true;
    }

    bool currentUnit(const Statement& st, std::string& error)
    {
        // Flags and values are read in pairs; a trailing flag without a value is ignored.
        for (size_t i = 1; i + 1 < st.words.size(); i += 2) {
            const std::string& flag = st.words[i].text;
            const std::string& value = st.words[i + 1].text;
            if (flag == "-l" || flag == "-linear") {
                // A factor of 0 marks an unknown unit name, which stops the read since later
                // lengths and angles depend on it.
                double f = linearUnitFactor(value);
                if (f == 0) {
                    error = "unknown linear unit '" + value + "'";
                    return false;
                }
                // From here on, lengths read by setAttr and linear animation keys are multiplied
                // by this factor.
                linear_ = f;
            } else if (flag == "-a" || flag == "-angle") {
                double f = angularUnitFactor(value);
                if (f == 0) {
                    error = "unknown angular unit '" + value + "'";
                    return false;
                }
                angle_ = f;
            } else if (flag == "-t" || flag == "-time") {
                // Maps the file's time unit names to the host's time units; the match sets the
                // global UI time unit.
                static const std::pair<const char*, MTime::Unit> kUnits[] = {
                    {"game", MTime::kGames},      {"film", MTime::kFilm},     {"pal", MTime::kPALFrame},
                    {"ntsc", MTime::kNTSCFrame},  {"show", MTime::kShowScan}, {"palf", MTime::kPALField},
                    {"ntscf", MTime::kNTSCField}, {"hour", MTime::kHours},    {"min", MTime::kMinutes},
                    {"sec", MTime::kSeconds},     {"millisec", MTime::kMilliseconds}};
                bool known = false;
                for (auto& [n, u] : kUnits)
                    if (value == n) {
                        MTime::setUIUnit(u);
                        known = true;
                    }
                // An unknown time unit only warns: key frames are then read in whatever unit is
                // current.
                if (!known) warn("unknown time unit '" + value + "'; frames are read as they are");
            }
        }
        return true;
    }

    // Either records a history node in history_ or creates a scene node, and in both cases makes
    // it the target of the relative setAttr and addAttr statements that follow.
    bool createNode(const Statement& st, std::string& error)
    {
        std::string type, name, parentName;
        bool shared = false;
        for (size_t i = 1; i < st.words.size(); ++i) {
            const Token& t = st.words[i];
            if (isFlag(t)) {
                // Takes the next word as the flag's value; at the end of the statement it returns
                // false and the flag loop stops.
                auto value = [&](std::string& out) {
                    if (i + 1 >= st.words.size()) return false;
                    out = st.words[++i].text;
                    return true;
                };
                if (t.text == "-n" || t.text == "-name") {
                    if (!value(name)) break;
                } else if (t.text == "-p" || t.text == "-parent") {
                    if (!value(parentName)) break;
                } else if (t.text == "-s" || t.text == "-shared") {
                    shared = true;
                } else if (t.text == "-ss" || t.text == "-skipSelect") {
                } else {
                    error = "createNode: unknown flag " + t.text;
                    return false;
                }
            } else if (type.empty()) {
                type = t.text;
            }
        }
        if (type.empty()) {
            error = "createNode: no node type";
            return false;
        }
        for (char c : type)
            if ((!std::isalnum(static_cast<unsigned char>(c)) && c != '_') || std::isdigit(static_cast<unsigned char>(type[0]))) {
                error = "createNode: invalid node type '" + type + "'";
                return false;
            }
        // Clearing both targets first means setAttr statements after a failed or history
        // createNode cannot land on the previous node.
        current_ = nullptr;
        currentHistory_ = nullptr;
        if (isHistoryType(type)) {
            // Unnamed history nodes get the type plus a running number: with two entries already
            // in history_, an unnamed polyCube is stored as "polyCube3".
            std::string key = name.empty() ? type + std::to_string(history_.size() + 1) : name;
            HistoryNode& h = history_[key];
            // A second createNode with the same name starts that entry over rather than merging
            // with it.
            h = HistoryNode();
            h.type = type;
            currentHistory_ = &h;
            return true;
        }
        Node* parent = nullptr;
        if (!parentName.empty()) {
            // The parent must already exist; a forward reference stops the read.
            parent = resolve(parentName);
            if (!parent) {
                error = "createNode: the parent '" + parentName + "' does not exist";
                return false;
            }
            // Only transforms take children here: a node under a plain node (a joint, say)
            // goes under the nearest transform above it.
            Node* wanted = parent;
            while (parent && !parent->hasFn(MFn::kTransform)) parent = parent->parents.empty() ? nullptr : parent->parents[0];
            // Warns once per non-transform parent, naming where its children went instead.
            if (parent != wanted && !warnedParents_.count(wanted)) {
                warnedParents_.insert(wanted);
                warn("'" + wanted->name + "' is not a transform; its children are placed under " +
                     (parent ? "'" + parent->name + "'" : std::string("the world")));
            }
        }
        std::string fileName = name;
        // fileName keeps the name as written so remember() can register it; name becomes the
        // scene-legal form.
        name = validName(name);
        if (shared && !name.empty()) {
            // Shared nodes (the default cameras, the initial shading group) are reused.
            NodePtr existing = scene_.find(name);
            // A shared node is reused only when an existing node has the same name and the same
            // type; otherwise a new node is created.
            if (existing && existing->type->name == type) {
                current_ = existing.get();
                remember(current_, fileName, parent);
                return true;
            }
        }
        NodeTypePtr known = scene_.nodeType(type);
        // Plain means the scene does not model the type's attributes, either because no type
        // exists or because an earlier read registered it as plain; such nodes keep their
        // statements as text.
        bool plain = !known || extras().plainTypes.count(type) > 0;
        if (!known) {
            // A type the stand-in does not model: a plain node that keeps its statements.
            auto t = std::make_shared<NodeType>();
            t->name = type;
            t->fnTypes = {MFn::kDependencyNode};
            t->attributes.push_back(makeMessage("message", "msg"));
            // The new type is a DAG type only if its first node is created under a parent; later
            // nodes of the type follow that choice.
            t->dag = parent != nullptr;
            std::string ignored;
            scene_.registerNodeType(t, ignored);
            extras().plainTypes.insert(type);
            known = t;
            plain = true;
        }
        // Bookkeeping types are kept as plain nodes without a warning; any other plain type warns
        // once.
        if (plain && !warnedTypes_.count(type) && !isHostBookkeeping(type)) {
            warnedTypes_.insert(type);
            warn("node type '" + type + "' is not modelled; its nodes are kept as plain nodes");
        }
        // A plain non-DAG node cannot take a parent, so it is created at the top.
        if (plain && parent && !known->dag) parent = nullptr;
        NodePtr n = scene_.createNode(type, name, parent, error);
        if (!n) {
            error = "createNode " + type + " '" + name + "': " + error;
            return false;
        }
        if (n->mesh) {
            // A mesh read from a file takes its shading from the file's own connections.
            for (auto& other : scene_.nodes())
                if (other->hasFn(MFn::kShadingEngine))
                    other->members.erase(std::remove_if(other->members.begin(), other->members.end(),
                                                        [&](const SetMember& m) { return m.node == n.get(); }),
                                         other->members.end());
            // Creating an empty build here makes finish() build every mesh the file creates, even
            // one with no setAttr statements.
            meshes_[n.get()];
        }
        current_ = n.get();
        // When the file gave no name, the scene's chosen name is registered instead so later
        // statements can still find the node.
        remember(current_, fileName.empty() ? n->name : fileName, parent);
        // Counts are per created node: a light, camera or material adds to its category as well as
        // to the node total.
        if (summary_) {
            ++summary_->nodes;
            if (n->hasFn(MFn::kLight)) ++summary_->lights;
            if (n->hasFn(MFn::kCamera)) ++summary_->cameras;
            if (n->hasFn(MFn::kLambert) || n->hasFn(MFn::kSurfaceShader)) ++summary_->materials;
        }
        return true;
    }

    // The scene's names are letters, digits and underscores: namespaces ("ns:name") and other
    // characters become underscores; the file's own name still finds the node.
    std::string validName(const std::string& name)
    {
        // Every character other than a letter, digit or '_' becomes '_': "ns:cube" gives
        // "ns_cube".
        std::string out = name;
        for (char& c : out)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
        // A leading digit gets a '_' in front: "1box" becomes "_1box".
        if (!out.empty() && std::isdigit(static_cast<unsigned char>(out[0]))) out.insert(out.begin(), '_');
        // Only the first renamed node is reported, with one example.
        if (out != name && !warnedNames_) {
            warnedNames_ = true;
            warn("node names such as '" + name + "' are renamed ('" + out + "'): names are letters, digits and _");
        }
        return out;
    }

    // Node types the host writes for its own bookkeeping; they are kept as plain nodes without the
    // unmodelled-type warning.
    static bool isHostBookkeeping(const std::string& type)
    {
        static const std::set<std::string> kTypes = {
            "lightLinker",     "displayLayerManager", "displayLayer",        "renderLayerManager",
            "renderLayer",     "script",              "materialInfo",        "shapeEditorManager",
            "poseInterpolatorManager", "nodeGraphEditorInfo", "hyperGraphInfo", "hyperLayout",
            "partition",       "renderGlobals",       "defaultRenderUtilityList", "defaultShaderList",
            "defaultTextureList", "lightList",        "defaultLightList",    "polyTweak",
            "polySoftEdge",    "polyTweakUV",         "deleteComponent",     "polyMapCut"};
        return kTypes.count(type) > 0;
    }

    bool select(const Statement& st, std::string&)
    {
        // A select with no names leaves no current node, so following relative setAttr statements
        // are ignored.
        current_ = nullptr;
        currentHistory_ = nullptr;
        for (size_t i = 1; i < st.words.size(); ++i) {
            if (isFlag(st.words[i])) continue;
            // With several names the last one wins; a name that is neither a node nor a history
            // node leaves both targets empty.
            current_ = resolve(st.words[i].text);
            if (!current_) {
                auto it = history_.find(st.words[i].text);
                if (it != history_.end()) currentHistory_ = &it->second;
            }
        }
        return true;
    }

    bool parent(const Statement& st, std::string& error)
    {
        // -add keeps existing parents and adds another (instancing); -world moves the objects to
        // the top with no new parent.
        bool add = false, world = false;
        std::vector<std::string> names;
        for (size_t i = 1; i < st.words.size(); ++i) {
            const Token& t = st.words[i];
            if (isFlag(t)) {
                if (t.text == "-add" || t.text == "-addObject") add = true;
                if (t.text == "-w" || t.text == "-world") world = true;
                continue;
            }
            names.push_back(t.text);
        }
        // Without -world the last name is the new parent, so at least two names are needed; with
        // -world one is enough.
        if (names.size() < (world ? 1u : 2u)) {
            error = "parent: give the objects and then the new parent";
            return false;
        }
        Node* newParent = nullptr;
        if (!world) {
            newParent = resolve(names.back());
            names.pop_back();
            if (!newParent) {
                error = "parent: no node '" + names.back() + "'";
                return false;
            }
        }
        for (auto& name : names) {
            Node* child = resolve(name);
            if (!child) {
                error = "parent: no node '" + name + "'";
                return false;
            }
            if (!scene_.reparent(child, newParent, add, error)) {
                error = "parent: " + error;
                return false;
            }
            // Registers the child under its new path as well, keeping its old path entry, so later
            // statements can name it either way.
            if (newParent && filePath_.count(newParent)) {
                // Uses the child's file name when one was recorded, else its scene name.
                std::string leaf = filePath_.count(child) ? filePath_[child].substr(filePath_[child].rfind('|') + 1)
                                                          : child->name;
                byPath_[filePath_[newParent] + "|" + leaf] = child;
            }
        }
        return true;
    }

    bool addAttr(const Statement& st, std::string& error)
    {
        // With no current node (or a history node current) the statement is ignored.
        if (!current_) return true;
        // Plain nodes keep the statement as text to be written again.
        if (extras().isPlain(current_)) {
            extras().statements[current_].push_back(statementText(st));
            return true;
        }
        std::string ln, sn, at, dt, parentName;
        double dv = 0;
        // Flags are read with the word after each; a value that looks like a flag is harmless
        // because only known flags are acted on.
        for (size_t i = 1; i + 1 < st.words.size(); ++i) {
            const std::string& f = st.words[i].text;
            const std::string& v = st.words[i + 1].text;
            if (f == "-ln" || f == "-longName") ln = v;
            else if (f == "-sn" || f == "-shortName") sn = v;
            else if (f == "-at" || f == "-attributeType") at = v;
            else if (f == "-dt" || f == "-dataType") dt = v;
            else if (f == "-p" || f == "-parent") parentName = v;
            else if (f == "-dv" || f == "-defaultValue") parseNumber(st.words[i + 1], dv);
        }
        if (ln.empty()) {
            error = "addAttr: no long name";
            return false;
        }
        // A missing short name falls back to the long name.
        if (sn.empty()) sn = ln;
        // Children of compound attributes and names the node already has are skipped, so reading
        // the same statement twice adds the attribute once.
        if (!parentName.empty() || current_->findAttribute(ln)) return true;  // children of compounds: not kept
        AttributePtr a;
        if (dt == "string") {
            a = makeString(ln, sn);
        } else if (at == "double" || at == "doubleLinear" || at == "doubleAngle" || at == "time") {
            a = makeNumeric(ln, sn, MFnNumericData::kDouble, dv);
        } else if (at == "float") {
            a = makeNumeric(ln, sn, MFnNumericData::kFloat, dv);
        } else if (at == "long" || at == "enum") {
            a = makeNumeric(ln, sn, MFnNumericData::kInt, dv);
        } else if (at == "short" || at == "byte" || at == "char") {
            a = makeNumeric(ln, sn, MFnNumericData::kShort, dv);
        } else if (at == "bool") {
            a = makeNumeric(ln, sn, MFnNumericData::kBoolean, dv);
        } else if (at == "message") {
            a = makeMessage(ln, sn);
        } else if (at == "float3" || at == "double3") {
            // float3 and double3 become compounds with children suffixed X, Y and Z.
            a = makeNumericCompound(ln, sn, at == "float3" ? MFnNumericData::kFloat : MFnNumericData::kDouble, "XYZ");
        } else {
            return true;  // other kinds are not kept on modelled nodes
        }
        // Marked dynamic so it is told apart from the attributes of the node type.
        a->dynamic = true;
        current_->dynamicAttributes.push_back(a);
        return true;
    }

    // ---- setAttr

    struct SetAttrArgs {
        // The attribute path as written: relative (".tx") or with the node name ("pCube1.tx").
        std::string path;
        std::string type;
        // Pointers into the statement's tokens; they stay valid only while that statement lives.
        std::vector<const Token*> values;
        // Set when a valid -size was given.
        bool hasSize = false;
    };

    bool parseSetAttr(const Statement& st, SetAttrArgs& args, std::string& error)
    {
        // Flags that take a value; -type is kept, -size is checked, the rest are read past.
        static const std::set<std::string> kWithValue = {"-k",  "-keyable", "-l",  "-lock",        "-cb",
                                                         "-channelBox", "-s", "-size", "-ch", "-capacityHint",
                                                         "-ca", "-caching", "-type", "-typ"};
        // Flags that take no value and are skipped.
        static const std::set<std::string> kWithout = {"-av", "-alteredValue", "-c", "-clamp"};
        bool havePath = false;
        for (size_t i = 1; i < st.words.size(); ++i) {
            const Token& t = st.words[i];
            // Before the path every flag must be known; after the path only known flags are
            // treated as flags, and any other flag-shaped word is kept as a value.
            if (isFlag(t) && (!havePath || kWithValue.count(t.text) || kWithout.count(t.text))) {
                if (kWithout.count(t.text)) continue;
                if (!kWithValue.count(t.text)) {
                    error = "setAttr: unknown flag " + t.text;
                    return false;
                }
                if (i + 1 >= st.words.size()) {
                    error = "setAttr: " + t.text + " needs a value";
                    return false;
                }
                const std::string& v = st.words[++i].text;
                if (t.text == "-type" || t.text == "-typ") args.type = v;
                if (t.text == "-s" || t.text == "-size") {
                    // Each element takes at least a byte of the file: larger sizes are bogus.
                    double size;
                    // A size above the byte count of the file cannot be real, since each element
                    // takes at least one byte; this bounds what a file can ask for.
                    if (!parseNumber(st.words[i], size) || size < 0 || size > static_cast<double>(textSize_)) {
                        error = "setAttr: the size " + v + " is beyond what the file holds";
                        return false;
                    }
                    args.hasSize = true;
                }
                continue;
            }
            if (!havePath) {
                args.path = t.text;
                havePath = true;
            } else {
                args.values.push_back(&t);
            }
        }
        if (!havePath) {
            error = "setAttr: no attribute given";
            return false;
        }
        return true;
    }

    bool numbersOf(const std::vector<const Token*>& values, size_t from, std::vector<double>& out, std::string& error)
    {
        // Converts every value from index `from` on; the first token that is not a number stops
        // the conversion with an error naming it.
        out.clear();
        out.reserve(values.size() - std::min(from, values.size()));
        for (size_t i = from; i < values.size(); ++i) {
            double d;
            if (!parseNumber(*values[i], d)) {
                error = "setAttr: '" + values[i]->text + "' is not a number";
                return false;
            }
            out.push_back(d);
        }
        return true;
    }

    // Routes the values to a history node, a plain node's stored text, a mesh's build data or a
    // modelled attribute, in that order.
    bool setAttr(const Statement& st, std::string& error)
    {
        SetAttrArgs args;
        if (!parseSetAttr(st, args, error)) return false;
        Node* node = current_;
        HistoryNode* history = currentHistory_;
        std::string path = args.path;
        // A path not starting with '.' carries its own node name, which overrides the current node
        // for this statement only.
        if (path.empty() || path[0] != '.') {
            std::string nodeName, attr;
            if (!splitPlug(path, nodeName, attr)) {
                error = "setAttr: '" + path + "' names no attribute";
                return false;
            }
            node = resolve(nodeName);
            history = nullptr;
            if (!node) {
                auto it = history_.find(nodeName);
                // A name that is neither a node nor a history node is ignored, not an error.
                if (it == history_.end()) return true;  // a host default node the stand-in does not have
                history = &it->second;
            }
            path = attr;
        }
        // History nodes take precedence: their values are kept for evaluation later.
        if (history) return historyAttr(*history, path, args, error);
        if (!node) return true;
        if (extras().isPlain(node)) {
            Statement copy = st;
            // When the statement named its node explicitly, its path word is replaced by the
            // relative attribute so the stored text applies to the node it is kept with.
            if (node != current_) {
                // Keep it relative to the node, as statements after createNode are.
                for (auto& w : copy.words)
                    if (&w - &copy.words[0] > 0 && w.text == args.path) w.text = path;
            }
            extras().statements[node].push_back(statementText(copy));
            return true;
        }
        // A statement with only flags, sizes or a type sets nothing here.
        if (args.values.empty()) return true;  // flags or sizes only
        std::vector<PathPart> parts;
        if (!splitPath(path, parts)) {
            error = "setAttr: malformed attribute '" + path + "'";
            return false;
        }
        // Mesh shapes first try their geometry attributes; anything meshAttr does not handle falls
        // through to the generic path.
        if (node->mesh) {
            bool handled = false;
            if (!meshAttr(node, parts, args, handled, error)) return false;
            if (handled) return true;
        }
        return genericAttr(node, path, parts, args, error);
    }

    // Keeps the values a history node will need when evaluated: component lists, a matrix,
    // animation keys, or plain numbers by attribute name.
    bool historyAttr(HistoryNode& h, const std::string& path, const SetAttrArgs& args, std::string& error)
    {
        std::vector<PathPart> parts;
        if (!splitPath(path, parts)) {
            error = "setAttr: malformed attribute '" + path + "'";
            return false;
        }
        // Keyed by the name as the file wrote it, short or long; HistoryNode::number looks up
        // both.
        const std::string& name = parts[0].name;
        if (args.type == "componentList") {
            h.components.clear();
            // The first value of a component list is its count, so the list starts at the second
            // value.
            for (size_t i = 1; i < args.values.size(); ++i) h.components.push_back(args.values[i]->text);
            return true;
        }
        if (args.type == "matrix") {
            std::vector<double> m;
            // Only the 16-number matrix form is kept; 16 values are taken even if more follow.
            if (args.values.size() < 16) return true;  // the "xform" form: not evaluated
            std::vector<const Token*> first(args.values.begin(), args.values.begin() + 16);
            if (!numbersOf(first, 0, m, error)) return false;
            h.matrix = m;
            return true;
        }
        if (is(name, "ktv", "keyTimeValue")) {
            std::vector<double> v;
            if (!numbersOf(args.values, 0, v, error)) return false;
            if (v.size() % 2) {
                error = "setAttr: key times and values come in pairs";
                return false;
            }
            // The count comes from the index range: "ktv[0:2]" names 3 keys and needs 6 numbers;
            // with no index one key is expected.
            long long count = parts[0].first < 0 ? 1 : parts[0].last - parts[0].first + 1;
            if (static_cast<long long>(v.size() / 2) != count) {
                error = "setAttr: " + std::to_string(count) + " keys named but " + std::to_string(v.size() / 2) +
                        " given";
                return false;
            }
            // Values are read in (frame, value) pairs.
            for (size_t i = 0; i + 1 < v.size(); i += 2) h.keys.push_back({v[i], v[i + 1]});
            return true;
        }
        // Untyped values and types containing 2 or 3 (such as double3 or float2) are stored as
        // numbers; other typed values are dropped.
        if (args.type.empty() || args.type.find_first_of("23") != std::string::npos) {
            std::vector<double> v;
            if (!numbersOf(args.values, 0, v, error)) return false;
            h.numbers[name] = v;
        }
        return true;
    }

    // The attribute of a modelled node: numbers spread over compounds, strings, matrices;
    // ranges of array elements take their share of the values each.
    bool genericAttr(Node* node, const std::string& path, const std::vector<PathPart>& parts, const SetAttrArgs& args,
                     std::string& error)
    {
        NodePtr shared = sharedNode(node);
        std::vector<std::string> targets;
        const PathPart& last = parts.back();
        // A range such as ".w[0:2]" is split into one target per element; "[*]" (last -2) is
        // skipped.
        if (last.first >= 0 && last.last != last.first) {
            if (last.last < 0) return true;
            long long count = last.last - last.first + 1;
            // More elements than values is an error; with fewer elements, the values are shared
            // out as below.
            if (count > static_cast<long long>(args.values.size())) {
                error = "setAttr: " + std::to_string(count) + " elements named but only " +
                        std::to_string(args.values.size()) + " values given";
                return false;
            }
            std::string stem = path.substr(0, path.rfind('['));
            // Element plugs are rebuilt from the text before the last '[': ".w[0:2]" gives
            // ".w[0]", ".w[1]" and ".w[2]".
            for (long long k = last.first; k <= last.last; ++k) targets.push_back(stem + "[" + std::to_string(k) + "]");
        } else {
            targets.push_back(path);
        }
        std::string plugPathText = path[0] == '.' ? path.substr(1) : path;
        // Each element takes an equal share: 6 values over 3 elements gives 2 each, and any
        // remainder after the last full share is ignored.
        size_t per = args.values.size() / targets.size();
        for (size_t k = 0; k < targets.size(); ++k) {
            std::string target = targets[k][0] == '.' ? targets[k].substr(1) : targets[k];
            MPlug plug;
            std::string ignored;
            // An attribute the node does not model skips the whole statement, including any
            // remaining elements.
            if (!scene_.plugOnNode(shared, target, plug, ignored)) return true;  // not modelled: skipped
            Attribute* a = plugAttribute(plug);
            if (!a) return true;
            std::vector<const Token*> mine(args.values.begin() + k * per, args.values.begin() + (k + 1) * per);
            Value v;
            if (a->isStringLeaf()) {
                if (mine.empty()) return true;
                // A string attribute takes the last value token.
                v.text = mine.back()->text;
            } else if (a->isMatrixLeaf()) {
                std::vector<double> m;
                if (mine.size() < 16) return true;
                std::vector<const Token*> first(mine.begin(), mine.begin() + 16);
                if (!numbersOf(first, 0, m, error)) return false;
                // The 16 numbers fill the matrix row by row.
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c) v.matrix.matrix[r][c] = m[r * 4 + c];
            } else if (a->kind == Attribute::Kind::Message || a->kind == Attribute::Kind::Typed) {
                // Message and typed attributes take no values here.
                return true;
            } else {
                if (!numbersOf(mine, 0, v.numbers, error)) return false;
                // Angles are converted with the angle unit (degrees to radians by default, π/180)
                // and lengths with the linear unit; other numbers stay as read.
                double factor = commands::isAngleAttribute(a) ? angle_ : (isLinearAttribute(a) ? linear_ : 1.0);
                for (double& d : v.numbers) d *= factor;
            }
            std::string fault;
            // A store failure stops the read, with the node and plug in the message.
            if (!storePlug(plug, v, &fault)) {
                error = "setAttr " + node->name + "." + target + ": " + fault;
                return false;
            }
        }
        return true;
    }

    // Caches scene_.shared() per node, so each node is looked up once per read.
    NodePtr sharedNode(Node* node)
    {
        auto it = sharedCache_.find(node);
        if (it != sharedCache_.end()) return it->second;
        NodePtr n = scene_.shared(node);
        sharedCache_[node] = n;
        return n;
    }

    // Element range of a path part: [first, last] (a single index, or none: first = -1).
    static bool rangeOf(const PathPart& p, long long& first, long long& count)
    {
        // No index means element 0 alone, so "vt" with three numbers sets one vertex.
        if (p.first < 0) {
            first = 0;
            count = 1;
            return true;
        }
        // "[*]" has no fixed range and cannot be set.
        if (p.last < 0) return false;
        first = p.first;
        count = p.last - p.first + 1;
        return true;
    }

    // Fills a contiguous array at [first, first+count) from groups of `width` numbers; elements
    // past the end extend it (no gaps: a file cannot make the reader allocate more than it holds).
    template <typename T, size_t W>
    bool fillArray(std::vector<std::array<T, W>>& out, const PathPart& part, const std::vector<double>& v,
                   std::string& error)
    {
        long long first, count;
        if (!rangeOf(part, first, count)) {
            error = "setAttr: '" + part.name + "[*]' cannot be set";
            return false;
        }
        // Exactly count × W numbers are required: "vt[0:1]" with W = 3 needs 6.
        if (static_cast<long long>(v.size()) != count * static_cast<long long>(W)) {
            error = "setAttr: " + part.name + ": " + std::to_string(count) + " elements of " + std::to_string(W) +
                    " numbers named but " + std::to_string(v.size()) + " numbers given";
            return false;
        }
        // The range may start at the current end but not past it: with 2 elements, [2:3] extends
        // the array while [5] fails.
        if (first > static_cast<long long>(out.size())) {
            error = "setAttr: " + part.name + "[" + std::to_string(first) + "] leaves a gap after element " +
                    std::to_string(out.size());
            return false;
        }
        // Growth is bounded by the values given, so the array never gets larger than the file's
        // numbers can fill.
        if (static_cast<size_t>(first + count) > out.size()) out.resize(static_cast<size_t>(first + count));
        for (long long k = 0; k < count; ++k)
            for (size_t c = 0; c < W; ++c) out[static_cast<size_t>(first + k)][c] = static_cast<T>(v[k * W + c]);
        return true;
    }

    // handled tells setAttr whether the attribute was a mesh attribute; a false return is an error
    // that stops the read.
    bool meshAttr(Node* node, const std::vector<PathPart>& parts, const SetAttrArgs& args, bool& handled,
                  std::string& error)
    {
        MeshBuild& m = meshes_[node];
        const std::string& name = parts[0].name;
        // Assumed handled; only the fallthrough at the end clears it.
        handled = true;
        std::vector<double> v;
        if (parts.size() == 1 && is(name, "vt", "vrts")) {
            if (!numbersOf(args.values, 0, v, error)) return false;
            m.hasGeometry = true;
            return fillArray(m.vertices, parts[0], v, error);
        }
        if (parts.size() == 1 && is(name, "pt", "pnts")) {
            if (!numbersOf(args.values, 0, v, error)) return false;
            long long first, count;
            if (!rangeOf(parts[0], first, count) || static_cast<long long>(v.size()) != count * 3) {
                error = "setAttr: " + name + ": the tweaks need three numbers each";
                return false;
            }
            // Tweaks are sparse: "pt[5:6]" with 6 numbers sets offsets for vertices 5 and 6
            // whatever came before.
            for (long long k = 0; k < count; ++k) m.tweaks[first + k] = {v[k * 3], v[k * 3 + 1], v[k * 3 + 2]};
            return true;
        }
        // A single tweak coordinate needs a single index on the pt part.
        if (parts.size() == 2 && is(name, "pt", "pnts") && parts[0].first >= 0 && parts[0].last == parts[0].first) {
            // One coordinate of one tweak: ".pt[3].pz".
            static const char* const kAxes[3][2] = {{"px", "pntx"}, {"py", "pnty"}, {"pz", "pntz"}};
            for (int c = 0; c < 3; ++c)
                if (is(parts[1].name, kAxes[c][0], kAxes[c][1])) {
                    if (!numbersOf(args.values, 0, v, error)) return false;
                    if (v.size() != 1) {
                        error = "setAttr: " + parts[1].name + " takes one number";
                        return false;
                    }
                    // A coordinate set before the others starts its tweak at (0, 0, 0); an
                    // existing tweak keeps its other coordinates.
                    auto it = m.tweaks.emplace(parts[0].first, std::array<double, 3>{0, 0, 0}).first;
                    it->second[c] = v[0];
                }
            return true;
        }
        if (parts.size() == 1 && is(name, "ed", "edge")) {
            if (!numbersOf(args.values, 0, v, error)) return false;
            std::vector<std::array<double, 3>> triples;
            // Edges come as triples; only the first two numbers of each (the two vertex indices)
            // are stored.
            for (size_t k = 0; k + 2 < v.size(); k += 3) triples.push_back({v[k], v[k + 1], v[k + 2]});
            std::vector<std::array<double, 3>> checked;
            // Checks that the numbers form whole triples: 7 numbers make 2 triples, 6 ≠ 7 fails;
            // no numbers fail as well.
            if (!fillArray(checked, PathPart{name, 0, static_cast<long long>(triples.size()) - 1}, v, error))
                return false;
            long long first = parts[0].first < 0 ? 0 : parts[0].first;
            long long count = parts[0].first < 0 ? 1 : parts[0].last - parts[0].first + 1;
            // The named range must match the triples given and may not leave a gap after the edges
            // already read.
            if (count != static_cast<long long>(triples.size()) || first > static_cast<long long>(m.edges.size())) {
                error = "setAttr: " + name + ": " + std::to_string(count) + " edges named at " + std::to_string(first) +
                        " but " + std::to_string(triples.size()) + " given after " + std::to_string(m.edges.size());
                return false;
            }
            if (static_cast<size_t>(first) + triples.size() > m.edges.size())
                m.edges.resize(static_cast<size_t>(first) + triples.size());
            for (size_t k = 0; k < triples.size(); ++k) {
                for (int c = 0; c < 2; ++c) {
                    double d = triples[k][c];
                    // Each vertex index must be a whole number from 0 to the 32-bit limit; whether
                    // it lies inside the mesh is checked in buildMesh.
                    if (d < 0 || d > 2147483647.0 || d != std::floor(d)) {
                        error = "setAttr: edge " + std::to_string(first + k) + " names a bad vertex";
                        return false;
                    }
                    m.edges[static_cast<size_t>(first) + k][c] = static_cast<int>(d);
                }
            }
            return true;
        }
        if (parts.size() == 1 && is(name, "fc", "face")) return faces(node, m, parts[0], args, error);
        if (parts.size() == 1 && is(name, "n", "normals")) {
            if (!numbersOf(args.values, 0, v, error)) return false;
            return fillArray(m.normals, parts[0], v, error);
        }
        if (parts.size() == 1 && is(name, "cuvs", "currentUVSet")) {
            // Current set names take the last value token.
            if (!args.values.empty()) m.currentUV = args.values.back()->text;
            return true;
        }
        if (parts.size() == 1 && is(name, "ccls", "currentColorSet")) {
            if (!args.values.empty()) m.currentColor = args.values.back()->text;
            return true;
        }
        if (parts.size() == 2 && is(name, "clst", "colorSet")) {
            // Colour set indices are bounded like UV set indices, since each set costs one id per
            // face corner.
            if (parts[0].first < 0 || parts[0].first >= kMaxUVSets) {
                error = "setAttr: colour set index " + std::to_string(parts[0].first) + " is out of range";
                return false;
            }
            int set = static_cast<int>(parts[0].first);
            if (is(parts[1].name, "clsn", "colorName")) {
                if (!args.values.empty()) m.colorNames[set] = args.values.back()->text;
                return true;
            }
            if (is(parts[1].name, "clsp", "colorSetPoints")) {
                if (!numbersOf(args.values, 0, v, error)) return false;
                return fillArray(m.colorPoints[set], parts[1], v, error);
            }
            // Representation values 2 to 4 are kept and others ignored; clamped is any non-zero
            // number.
            if (is(parts[1].name, "rprt", "representation") || is(parts[1].name, "clam", "clamped")) {
                if (args.values.empty()) return true;
                double d;
                if (!parseNumber(*args.values.back(), d)) {
                    error = "setAttr: bad value '" + args.values.back()->text + "'";
                    return false;
                }
                if (is(parts[1].name, "clam", "clamped"))
                    m.colorClamped[set] = d != 0;
                else if (d >= 2 && d <= 4)
                    m.colorRepresentation[set] = static_cast<int>(d);
                return true;
            }
            // Other colour set attributes are accepted and dropped.
            return true;
        }
        if (parts.size() == 2 && is(name, "uvst", "uvSet")) {
            if (parts[0].first < 0 || parts[0].first >= kMaxUVSets) {
                error = "setAttr: UV set index " + std::to_string(parts[0].first) + " is out of range";
                return false;
            }
            int set = static_cast<int>(parts[0].first);
            if (is(parts[1].name, "uvsn", "uvSetName")) {
                if (!args.values.empty()) m.uvNames[set] = args.values.back()->text;
                return true;
            }
            if (is(parts[1].name, "uvsp", "uvSetPoints")) {
                if (!numbersOf(args.values, 0, v, error)) return false;
                std::vector<std::array<float, 2>> pairs;
                // The flat u v list is turned into pairs so fillArray can apply its range and gap
                // checks, then flattened back.
                auto& flat = m.uvPoints[set];
                for (size_t k = 0; k + 1 < flat.size(); k += 2) pairs.push_back({flat[k], flat[k + 1]});
                if (!fillArray(pairs, parts[1], v, error)) return false;
                flat.clear();
                for (auto& p : pairs) {
                    flat.push_back(p[0]);
                    flat.push_back(p[1]);
                }
                return true;
            }
            return true;
        }
        if (parts.size() == 3 && is(name, "iog", "instObjGroups") && is(parts[1].name, "og", "objectGroups") &&
            is(parts[2].name, "gcl", "objectGrpCompList")) {
            // Group indices above 100000 are ignored; a missing index (-1) is stored as 0.
            if (parts[0].first > 100000 || parts[1].first > 100000) return true;
            auto& list = m.groupComponents[{static_cast<int>(std::max(0LL, parts[0].first)),
                                            static_cast<int>(std::max(0LL, parts[1].first))}];
            list.clear();
            // The first value of the component list is its count and is skipped.
            for (size_t i = 1; i < args.values.size(); ++i) list.push_back(args.values[i]->text);
            return true;
        }
        // Not a mesh attribute: setAttr passes it to genericAttr.
        handled = false;
        return true;
    }

    // polyFaces: "f N edges...", "h N edges..." (a hole of the face before), "mu SET N uvs...",
    // "mc SET N colours...", "fc N colours...".
    bool faces(Node* node, MeshBuild& m, const PathPart& part, const SetAttrArgs& args, std::string& error)
    {
        // Reads one polyFaces statement, turning edge lists into corner vertices and attaching UV
        // and colour ids to the face or hole just read.
        m.hasGeometry = true;
        long long first = part.first < 0 ? 0 : part.first;
        // Faces must continue the list: after 4 faces the next statement must start at face 4 (an
        // unindexed face statement only when none are read).
        if (first != m.faces.faceCount()) {
            error = "setAttr: faces must be given in order: face " + std::to_string(first) + " after " +
                    std::to_string(m.faces.faceCount()) + " faces";
            return false;
        }
        const auto& vals = args.values;
        size_t i = 0;
        bool inHole = false;
        int faceStart = 0;
        // Reads the count at `at` and requires that many tokens after it: with 6 tokens and the
        // count at 1, counts up to 4 pass, which lets the loops below index without bounds checks.
        auto count = [&](size_t at, long long& n) {
            double d;
            if (at >= vals.size() || !parseNumber(*vals[at], d) || d < 0 || d != std::floor(d)) return false;
            n = static_cast<long long>(d);
            // Each listed item needs a token of its own: counts beyond the text are bad input.
            return n <= static_cast<long long>(vals.size() - at - 1);
        };
        // Pads every UV and colour id list with -1 up to the corners read so far, keeping them
        // aligned with faceVertices before the next face adds corners.
        auto finishFace = [&]() {
            size_t corners = m.faces.faceVertices.size();
            for (auto& [set, ids] : m.uvIds) ids.resize(corners, -1);
            for (auto& [set, ids] : m.colorIds) ids.resize(corners, -1);
        };
        // -1 when the statement named no face range; otherwise the number of faces it must
        // contain.
        long long named = part.first < 0 ? -1 : part.last - part.first + 1;
        long long made = 0;
        while (i < vals.size()) {
            const std::string& word = vals[i]->text;
            long long n = 0;
            if (word == "f" || word == "h") {
                if (!count(i + 1, n)) {
                    error = "setAttr: polyFaces: bad count after '" + word + "'";
                    return false;
                }
                // A hole belongs to the face before it, so it cannot come first in a statement.
                if (word == "h" && made == 0) {
                    error = "setAttr: polyFaces: a hole before any face";
                    return false;
                }
                if (n < 1) {
                    error = std::string("setAttr: polyFaces: a ") + (word == "h" ? "hole" : "face") +
                            " without edges";
                    return false;
                }
                std::vector<int> loop;
                for (long long k = 0; k < n; ++k) {
                    double d;
                    if (!parseNumber(*vals[i + 2 + k], d) || d != std::floor(d) || std::fabs(d) > 2147483647.0) {
                        error = "setAttr: polyFaces: bad edge '" + vals[i + 2 + k]->text + "'";
                        return false;
                    }
                    long long e = static_cast<long long>(d);
                    // A negative edge means the edge is walked backwards: -1 is edge 0 reversed,
                    // -3 is edge 2 reversed.
                    bool reversed = e < 0;
                    long long edge = reversed ? -e - 1 : e;
                    if (edge >= static_cast<long long>(m.edges.size())) {
                        error = "setAttr: polyFaces: face " + std::to_string(m.faces.faceCount() - (word == "h")) +
                                " names edge " + std::to_string(edge) + " but the mesh has " +
                                std::to_string(m.edges.size()) + " edges";
                        return false;
                    }
                    // A corner is the edge's first vertex, or its second when reversed.
                    loop.push_back(m.edges[static_cast<size_t>(edge)][reversed ? 1 : 0]);
                }
                i += 2 + static_cast<size_t>(n);
                if (word == "h") {
                    // A hole of the face before; its UVs, if any, follow it.
                    inHole = true;
                    // The hole belongs to the last face read; following mu and mc records attach
                    // to the hole until another face starts.
                    m.holes.push_back({m.faces.faceCount() - 1, std::move(loop), {}, {}});
                    continue;
                }
                inHole = false;
                // Pads the previous face's ids before this face's corners are appended.
                finishFace();
                // Remembers where this face's corners begin so mu and mc records can write at the
                // right offset.
                faceStart = static_cast<int>(m.faces.faceVertices.size());
                m.faces.faceVertices.insert(m.faces.faceVertices.end(), loop.begin(), loop.end());
                m.faces.faceCounts.push_back(static_cast<int>(n));
                ++made;
                continue;
            }
            if (word == "mu" || word == "mc") {
                // Per-corner UV or colour ids of one set, for the face or hole just read.
                const bool uv = word == "mu";
                const std::string plural = uv ? "UVs" : "colours";
                double setNumber;
                // The set must be a number from 0 below the set limit; for colours it must be
                // whole. A fractional UV set number is truncated.
                if (i + 1 >= vals.size() || !parseNumber(*vals[i + 1], setNumber) || setNumber < 0 ||
                    setNumber >= kMaxUVSets || (!uv && setNumber != std::floor(setNumber)) || !count(i + 2, n)) {
                    error = "setAttr: polyFaces: bad '" + word + "' record";
                    return false;
                }
                if (made == 0) {
                    error = "setAttr: polyFaces: " + plural + " before any face";
                    return false;
                }
                const int set = static_cast<int>(setNumber);
                // The id count must equal the corners of the face or hole just read.
                const int corners =
                    inHole ? static_cast<int>(m.holes.back().vertices.size()) : m.faces.faceCounts.back();
                if (n != corners) {
                    error = "setAttr: polyFaces: " + std::to_string(n) + " " + plural + " for a " +
                            (inHole ? "hole" : "face") + " of " + std::to_string(corners) + " corners";
                    return false;
                }
                std::vector<int> read(static_cast<size_t>(n));
                for (long long k = 0; k < n; ++k) {
                    double d;
                    // Ids are whole numbers from -1 (no UV or colour) up to the 32-bit limit;
                    // whether they name an existing UV or colour is checked in buildMesh.
                    if (!parseNumber(*vals[i + 3 + k], d) || d < -1 || d > 2147483647.0 || d != std::floor(d)) {
                        error = std::string("setAttr: polyFaces: bad ") + (uv ? "UV" : "colour") + " index '" +
                                vals[i + 3 + k]->text + "'";
                        return false;
                    }
                    read[static_cast<size_t>(k)] = static_cast<int>(d);
                }
                if (inHole) {
                    (uv ? m.holes.back().uvIds : m.holes.back().colorIds)[set] = std::move(read);
                } else {
                    auto& ids = (uv ? m.uvIds : m.colorIds)[set];
                    // Grows the set's list to the current corner count before writing, which also
                    // starts a set that first appears on a later face.
                    ids.resize(m.faces.faceVertices.size(), -1);
                    for (long long k = 0; k < n; ++k) ids[faceStart + k] = read[static_cast<size_t>(k)];
                }
                i += 3 + static_cast<size_t>(n);
                continue;
            }
            if (word == "fc") {
                if (!count(i + 1, n)) {
                    error = "setAttr: polyFaces: bad 'fc' record";
                    return false;
                }
                // Old-style face colours are skipped over, with one warning per mesh.
                if (!m.warnedColours) {
                    m.warnedColours = true;
                    warn("mesh '" + node->name +
                         "' has face colours in the old form ('fc'); they are not kept and are not saved");
                }
                i += 2 + static_cast<size_t>(n);
                continue;
            }
            error = "setAttr: polyFaces: unexpected '" + word + "'";
            return false;
        }
        // Pads the ids for the last face so every list matches the corner count when the statement
        // ends.
        finishFace();
        // A named range must match the faces actually given: "fc[0:3]" needs 4 'f' records.
        if (named >= 0 && made != named) {
            error = "setAttr: polyFaces: " + std::to_string(named) + " faces named but " + std::to_string(made) +
                    " given";
            return false;
        }
        return true;
    }

    // ---- connectAttr

    bool connectAttr(const Statement& st, std::string& error)
    {
        std::vector<std::string> plugs;
        bool nextAvailable = false;
        for (size_t i = 1; i < st.words.size(); ++i) {
            const Token& t = st.words[i];
            if (isFlag(t)) {
                // -nextAvailable is kept only with connections stored for plain nodes.
                if (t.text == "-na" || t.text == "-nextAvailable") nextAvailable = true;
                continue;
            }
            plugs.push_back(t.text);
        }
        if (plugs.size() != 2) {
            error = "connectAttr: give two plugs";
            return false;
        }
        std::string srcName, srcAttr, dstName, dstAttr;
        if (!splitPlug(plugs[0], srcName, srcAttr) || !splitPlug(plugs[1], dstName, dstAttr)) {
            error = "connectAttr: '" + plugs[0] + "' or '" + plugs[1] + "' is not a plug";
            return false;
        }
        Node* src = resolve(srcName);
        Node* dst = resolve(dstName);
        // History nodes are looked up by the name as written, unresolved.
        auto srcHistory = history_.find(srcName);
        auto dstHistory = history_.find(dstName);
        std::vector<PathPart> sp, dp;
        if (!splitPath(srcAttr, sp) || !splitPath(dstAttr, dp)) {
            error = "connectAttr: malformed plug '" + plugs[0] + "' or '" + plugs[1] + "'";
            return false;
        }
        // A connection from a history node is kept only when it links history to a mesh's inMesh,
        // to another history node's inputGeometry, or an animation curve to a node.
        if (!src && srcHistory != history_.end()) {
            HistoryNode& h = srcHistory->second;
            if (dst && dst->mesh && is(dp[0].name, "i", "inMesh")) {
                meshes_[dst].history = srcName;
            } else if (dstHistory != history_.end() && is(dp[0].name, "ig", "inputGeometry")) {
                dstHistory->second.input = srcName;
            } else if (dst && (h.type == "animCurveTL" || h.type == "animCurveTA" || h.type == "animCurveTU")) {
                animate(h, dst, dstAttr);
            }
            return true;
        }
        if (!src || !dst) {
            // Connections between two names that are neither nodes nor history are ignored.
            if (!src && !dst) return true;
            if (dstHistory != history_.end() || srcHistory != history_.end()) {
                // groupId -> shape.iog.og[k].gid and similar links carry nothing the reader needs.
                if (dstHistory != history_.end() && src && src->mesh && is(dp[0].name, "ig", "inputGeometry"))
                    dstHistory->second.input = srcName;
                return true;
            }
            std::string missing = src ? dstName : srcName;
            // Counted for one summary warning in finish(); names written with a leading ':' are
            // not counted.
            if (!missing.empty() && missing[0] != ':') ++missingConnections_;
            return true;
        }
        // Any connection into a mesh's inMesh records the source name as its history, even when
        // the source is a scene node.
        if (dst->mesh && is(dp[0].name, "i", "inMesh")) meshes_[dst].history = srcName;
        // Set membership: a shape's instance (or one of its face groups) into a set.
        if (dst->hasFn(MFn::kSet) && is(dp[0].name, "dsm", "dagSetMembers") && src->isDag() &&
            is(sp[0].name, "iog", "instObjGroups")) {
            // The instance and group indices are capped at 100000, matching the cap in meshAttr; a
            // missing index stays -1.
            int instance = static_cast<int>(std::min(sp[0].first, 100000LL));
            int group = -1;
            if (sp.size() > 1 && is(sp[1].name, "og", "objectGroups")) group = static_cast<int>(std::min(sp[1].first, 100000LL));
            memberships_.push_back({src, instance, group, dst});
            return true;
        }
        // Connections touching a plain node are kept as records to be written again.
        if (extras().isPlain(src) || extras().isPlain(dst)) {
            extras().connections.push_back({src, srcAttr, dst, dstAttr, nextAvailable});
            return true;
        }
        MPlug from, to;
        std::string ignored;
        // The leading '.' of each attribute is dropped before the plug lookup; unmodelled plugs
        // skip the connection.
        if (!scene_.plugOnNode(sharedNode(src), srcAttr.substr(1), from, ignored) ||
            !scene_.plugOnNode(sharedNode(dst), dstAttr.substr(1), to, ignored))
            return true;  // attributes the stand-in does not model
        scene_.connect(from, to, true, ignored);
        return true;
    }

    // Turns a keyed animation curve into keys on the target plug, converting values by the curve's
    // kind.
    void animate(const HistoryNode& curve, Node* target, const std::string& attr)
    {
        MPlug plug;
        std::string ignored;
        if (!scene_.plugOnNode(sharedNode(target), attr.substr(1), plug, ignored)) return;
        Attribute* a = plugAttribute(plug);
        // Compound attributes, such as a whole translate, are not keyed.
        if (!a || a->isCompound()) return;
        double factor = 1;
        // Linear curves use the linear unit and angular curves the angle unit: a value of 90 on an
        // animCurveTA with the default unit becomes about 1.5708.
        if (curve.type == "animCurveTL") factor = linear_;
        if (curve.type == "animCurveTA") factor = angle_;
        auto& keys = target->animCurves[plugPath(plug)];
        // Existing keys on the plug are cleared, so the file's keys replace them.
        keys.clear();
        for (auto& k : curve.keys) scene_.setKey(target, plugPath(plug), k.frame, k.value * factor);
    }

    // ---- The end of the file: meshes, then their shading.

    void finish()
    {
        for (auto& [node, build] : meshes_) {
            // Nodes deleted during the read, or no longer meshes, are skipped.
            if (!node->alive || !node->mesh) continue;
            buildMesh(node, build);
            if (summary_) {
                ++summary_->meshes;
                summary_->faces += node->mesh->faceCount();
            }
        }
        for (auto& m : memberships_) {
            if (!m.shape->alive || !m.set->alive) continue;
            // The instance index is used only for shapes with more than one parent; otherwise the
            // membership covers the object.
            int instance = m.shape->parents.size() > 1 && m.instance >= 0 ? m.instance : -1;
            std::vector<int> faceList;
            if (m.group >= 0 && m.shape->mesh) {
                auto& build = meshes_[m.shape];
                // Uses max(0, instance) because meshAttr stored missing instance indices as 0.
                auto it = build.groupComponents.find({std::max(0, m.instance), m.group});
                if (it != build.groupComponents.end()) faceList = expandFaces(it->second, m.shape->mesh->faceCount());
                // A group whose components name no existing face is dropped rather than assigning
                // the whole object.
                if (faceList.empty()) continue;
            }
            if (m.set->hasFn(MFn::kShadingEngine)) {
                scene_.assign(m.set, m.shape, faceList, instance);
            } else {
                // Sets other than shading engines take the member directly.
                m.set->members.push_back({m.shape, instance, faceList});
            }
        }
        // Meshes that no file connection shades keep the default shading.
        NodePtr initial = scene_.find("initialShadingGroup");
        // A mesh in no shading engine's member list after the file's connections goes to the
        // initial shading group when the scene has one.
        for (auto& [node, build] : meshes_) {
            if (!node->alive || !initial) continue;
            bool member = false;
            for (auto& n : scene_.nodes())
                if (n->hasFn(MFn::kShadingEngine))
                    for (auto& sm : n->members) member = member || sm.node == node;
            if (!member) scene_.assign(initial.get(), node);
        }
        if (missingConnections_ > 0)
            warn(std::to_string(missingConnections_) + " connections name nodes the file does not create; skipped");
    }

    // Turns component strings into a sorted, duplicate-free face list; entries that are not
    // "f[...]" are skipped.
    static std::vector<int> expandFaces(const std::vector<std::string>& components, int faceCount)
    {
        std::set<int> faces;
        for (auto& c : components) {
            std::vector<PathPart> parts;
            if (!splitPath(c, parts) || parts.size() != 1 || parts[0].name != "f") continue;
            // "f[*]" covers every face; ranges are cut at faceCount: "f[2:5]" with 4 faces gives 2
            // and 3.
            long long first = parts[0].first, last = parts[0].last == -2 ? faceCount - 1 : parts[0].last;
            // A bare "f" with no index names no face.
            if (parts[0].first < 0) continue;
            for (long long f = first; f <= last && f < faceCount; ++f) faces.insert(static_cast<int>(f));
        }
        return {faces.begin(), faces.end()};
    }

    // The mesh from history when the shape holds no geometry of its own.
    bool evaluateHistory(const std::string& start, MeshData& mesh, std::string& culprit)
    {
        std::vector<const HistoryNode*> chain;
        std::string name = start;
        std::set<std::string> seen;
        while (true) {
            auto it = history_.find(name);
            // A name not in history_, or one seen before (a loop), ends the walk with that name as
            // culprit.
            if (it == history_.end() || seen.count(name)) {
                culprit = "'" + name + "'";
                return false;
            }
            seen.insert(name);
            chain.push_back(&it->second);
            if (isCreationType(it->second.type)) break;
            if (it->second.input.empty()) {
                culprit = "'" + name + "' (no input)";
                return false;
            }
            name = it->second.input;
        }
        std::string error;
        if (!createPrimitive(*chain.back(), mesh, error)) {
            culprit = "'" + name + "': " + error;
            return false;
        }
        // Skips the creation node at the end of the chain and walks back toward the shape; only
        // transformGeometry changes the mesh, other types pass it on unchanged.
        for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it)
            if ((*it)->type == "transformGeometry") transformMesh(**it, mesh);
        return true;
    }

    // Makes the final mesh from stored geometry, or else from history, then adds tweaks, UV
    // defaults and normals and stores it on the node.
    void buildMesh(Node* node, MeshBuild& b)
    {
        MeshData data;
        if (b.hasGeometry) {
            data.points = std::move(b.vertices);
            data.faceCounts = std::move(b.faces.faceCounts);
            data.faceVertices = std::move(b.faces.faceVertices);
            // Any corner naming a missing vertex drops all faces and UV ids, leaving the points;
            // the dropped faces also drop their holes below.
            for (int v : data.faceVertices)
                if (v < 0 || v >= static_cast<int>(data.points.size())) {
                    warn("mesh '" + node->name + "' names vertex " + std::to_string(v) + " of " +
                         std::to_string(data.points.size()) + "; its faces are dropped");
                    data.faceCounts.clear();
                    data.faceVertices.clear();
                    b.uvIds.clear();
                    break;
                }
            // A set exists when any of its name, points or ids was given.
            std::set<int> setIndices;
            for (auto& [k, n] : b.uvNames) setIndices.insert(k);
            for (auto& [k, p] : b.uvPoints) setIndices.insert(k);
            for (auto& [k, ids] : b.uvIds) setIndices.insert(k);
            for (int k : setIndices) {
                MeshData::UVSet set;
                // Unnamed sets get default names: set 0 is "map1", set 2 is "map3".
                set.name = b.uvNames.count(k) ? b.uvNames[k] : (k == 0 ? "map1" : "map" + std::to_string(k + 1));
                auto& flat = b.uvPoints[k];
                for (size_t i = 0; i + 1 < flat.size(); i += 2) {
                    set.u.push_back(flat[i]);
                    set.v.push_back(flat[i + 1]);
                }
                set.uvIds = b.uvIds[k];
                set.uvIds.resize(data.faceVertices.size(), -1);
                // Ids naming a UV past the set's points become -1 (no UV).
                for (int& id : set.uvIds)
                    if (id >= static_cast<int>(set.u.size())) id = -1;
                // When two indices carry the same name, the first one read keeps it.
                if (!data.uvSet(set.name)) data.uvSets.push_back(std::move(set));
            }
            std::set<int> colorIndices;
            for (auto& [k, n] : b.colorNames) colorIndices.insert(k);
            for (auto& [k, p] : b.colorPoints) colorIndices.insert(k);
            for (auto& [k, ids] : b.colorIds) colorIndices.insert(k);
            auto colorSetName = [&](int k) {
                // Unnamed colour sets are "colorSet" plus the index plus one: set 0 is
                // "colorSet1".
                return b.colorNames.count(k) ? b.colorNames[k] : "colorSet" + std::to_string(k + 1);
            };
            for (int k : colorIndices) {
                MeshData::ColorSet set;
                set.name = colorSetName(k);
                set.colors = b.colorPoints[k];
                set.colorIds = b.colorIds[k];
                set.colorIds.resize(data.faceVertices.size(), -1);
                for (int& id : set.colorIds)
                    if (id >= static_cast<int>(set.colors.size())) id = -1;
                if (b.colorRepresentation.count(k)) set.representation = b.colorRepresentation[k];
                // A set with no clamped value reads false through the map's default.
                set.clamped = b.colorClamped[k];
                bool taken = false;
                for (auto& other : data.colorSets) taken = taken || other.name == set.name;
                if (!taken) data.colorSets.push_back(std::move(set));
            }
            if (!data.colorSets.empty()) {
                // The first colour set is current unless the file's current name matches one.
                data.currentColorSet = data.colorSets[0].name;
                for (auto& set : data.colorSets)
                    if (set.name == b.currentColor) data.currentColorSet = b.currentColor;
            }
            for (auto& h : b.holes) {
                // Holes of faces that no longer exist are skipped.
                if (h.face < 0 || h.face >= data.faceCount()) continue;  // the faces were dropped
                bool inRange = true;
                for (int v : h.vertices) inRange = inRange && v >= 0 && v < static_cast<int>(data.points.size());
                if (!inRange) {
                    warn("mesh '" + node->name + "' has a hole in face " + std::to_string(h.face) +
                         " with a vertex it does not have; the hole is dropped");
                    continue;
                }
                MeshData::Hole hole;
                hole.face = h.face;
                hole.vertices = std::move(h.vertices);
                for (auto& [k, ids] : h.uvIds) {
                    const std::string name =
                        b.uvNames.count(k) ? b.uvNames[k] : (k == 0 ? "map1" : "map" + std::to_string(k + 1));
                    const MeshData::UVSet* set = data.uvSet(name);
                    // Hole UV ids are kept only for sets that exist on the mesh, under the set's
                    // name.
                    if (!set) continue;
                    for (int& id : ids)
                        if (id >= static_cast<int>(set->u.size())) id = -1;
                    hole.uvIds[name] = std::move(ids);
                }
                for (auto& [k, ids] : h.colorIds) {
                    const std::string name = colorSetName(k);
                    for (auto& set : data.colorSets)
                        if (set.name == name) {
                            for (int& id : ids)
                                if (id >= static_cast<int>(set.colors.size())) id = -1;
                            // Hole colour ids are clipped against their set's colours the same way
                            // as face corners.
                            hole.colorIds[name] = ids;
                        }
                }
                data.holes.push_back(std::move(hole));
            }
            if (!data.holes.empty())
                warn("mesh '" + node->name + "' has faces with holes; the holes are kept and saved, but those " +
                     "faces are solved and drawn as if filled");
            // Stored normals are per face-vertex; the host marks unset ones with 1e20.
            if (b.normals.size() == data.faceVertices.size() && !b.normals.empty()) {
                bool usable = true;
                for (auto& n : b.normals)
                    if (std::fabs(n[0]) >= 1e19f || std::fabs(n[1]) >= 1e19f || std::fabs(n[2]) >= 1e19f)
                        usable = false;
                if (usable) {
                    data.normals = b.normals;
                    data.normalIds.resize(data.faceVertices.size());
                    for (size_t i = 0; i < data.normalIds.size(); ++i) data.normalIds[i] = static_cast<int>(i);
                }
            }
        } else if (!b.history.empty()) {
            std::string culprit;
            if (!evaluateHistory(b.history, data, culprit)) {
                warn("mesh '" + node->name + "' has no stored geometry and its history " + culprit +
                     " is not evaluated; it is left empty");
                // A failed evaluation leaves the mesh empty rather than half built.
                data = MeshData();
            }
        } else {
            warn("mesh '" + node->name + "' has neither stored geometry nor history; it is left empty");
        }
        // Tweaks are added after either source of geometry; indices outside the points are
        // ignored.
        for (auto& [index, offset] : b.tweaks)
            if (index >= 0 && index < static_cast<long long>(data.points.size()))
                for (int c = 0; c < 3; ++c) data.points[static_cast<size_t>(index)][c] += offset[c];
        // Every mesh ends with at least the "map1" UV set.
        if (data.uvSets.empty()) data.uvSets.push_back({"map1", {}, {}, {}});
        for (auto& s : data.uvSets)
            if (s.uvIds.size() != data.faceVertices.size()) s.uvIds.assign(data.faceVertices.size(), -1);
        // The file's current UV set is kept only if a set of that name exists; otherwise the first
        // set is current.
        data.currentUVSet = !b.currentUV.empty() && data.uvSet(b.currentUV) ? b.currentUV : data.uvSets[0].name;
        // Fills whatever normals the file did not supply before the mesh replaces the node's data.
        data.completeNormals();
        *node->mesh = std::move(data);
        // Updates the node's mesh plugs to match the new data.
        scene_.syncMeshPlugs(node);
    }

    // The one scene every statement acts on.
    Scene& scene_ = Scene::get();
    std::string label_;
    std::ostream& warnings_;
    ReadSummary* summary_;
    int warningCount_ = 0;
    // Unit factors applied to lengths and angles; angles default to degrees converted to radians
    // (π/180).
    double linear_ = 1.0, angle_ = M_PI / 180.0;
    // The target of relative setAttr and addAttr statements, set by createNode and select; null
    // when a history node is current.
    Node* current_ = nullptr;
    HistoryNode* currentHistory_ = nullptr;
    // byName_ maps the file's names, byPath_ the file's full '|' paths, to nodes.
    std::map<std::string, Node*> byName_, byPath_;
    std::map<Node*, std::string> filePath_;
    std::map<Node*, NodePtr> sharedCache_;
    // Keyed by the file's node name; std::map keeps currentHistory_ and other pointers into it
    // valid as entries are added.
    std::map<std::string, HistoryNode> history_;
    // One build per mesh shape created by this read, filled by setAttr and consumed in finish().
    std::map<Node*, MeshBuild> meshes_;
    std::vector<Membership> memberships_;
    std::set<std::string> warnedTypes_, warnedCommands_;
    std::set<Node*> warnedParents_;
    bool warnedNames_ = false;
    int missingConnections_ = 0;
    // Byte size of the text, the upper bound for -size values.
    size_t textSize_ = 0;
};

bool readFile(const std::string& path, std::string& text, std::string& error)
{
    // Read in binary mode so the text reaches the tokenizer byte for byte.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open the file";
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // Only bad() is checked: reaching the end of the file sets other stream flags that are not
    // errors.
    if (in.bad()) {
        error = path + ": cannot read the file";
        return false;
    }
    text = buffer.str();
    return true;
}

}  // namespace

bool isSceneFilePath(const std::string& path)
{
    // Compares the end of the path case-insensitively, so "SCENE.MA" and "scene.mb" both count;
    // binary files are refused later when read.
    auto ends = [&](const char* ext) {
        size_t n = std::char_traits<char>::length(ext);
        if (path.size() < n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != ext[i]) return false;
        return true;
    };
    return ends(".ma") || ends(".mb");
}

std::string& sceneName()
{
    // The path of the last opened file; openSceneFile sets it, importSceneFile leaves it.
    static std::string name;
    return name;
}

bool readSceneText(std::string_view text, const std::string& label, std::string& error, std::ostream& warnings,
                   ReadSummary* summary)
{
    // A fresh Reader per call, so names, history and units from one read never leak into another.
    Reader reader(label, warnings, summary);
    return reader.run(text, error);
}

bool importSceneFile(const std::string& path, std::string& error, std::ostream& warnings, ReadSummary* summary)
{
    std::string text;
    if (!readFile(path, text, error)) return false;
    // Import adds the file's nodes to the current scene without clearing it or changing the scene
    // name.
    const bool ok = readSceneText(text, path, error, warnings, summary);
    // Float texture images are read even when the scene text failed part way.
    readFloatTextureImages(path, warnings);
    return ok;
}

bool openSceneFile(const std::string& path, std::string& error, std::ostream& warnings, ReadSummary* summary)
{
    std::string text;
    if (!readFile(path, text, error)) return false;
    // Open starts from an empty scene and clears the data kept from earlier files before reading.
    Scene::get().clear();
    extras().clearFileData();
    // The time unit starts at film for every opened file, so a file without currentUnit -time is
    // read in film frames.
    MTime::setUIUnit(MTime::kFilm);
    sceneName() = path;
    const bool ok = readSceneText(text, path, error, warnings, summary);
    readFloatTextureImages(path, warnings);
    return ok;
}

}  // namespace kivhost::scenefile
