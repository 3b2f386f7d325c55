// Polygon editing commands (polyTriangulate, polyQuad, polyNormal) and help.
#include "commands/command_util.h"

#include "core/node.h"
#include "core/object.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace kivhost::commands {

namespace {

using Vec = std::array<double, 3>;

// Component-wise difference a - b.
Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
// Right-handed cross product; its direction follows the winding of a to b.
Vec cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Dot product, used below with the face normal to tell left turns from right turns.
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The faces a command acts on, per mesh shape: every face of the named objects, or the faces
// of the named components (name.f[...]). Nothing named: the selection.
bool facesToEdit(const char* command, const std::vector<Value>& positional,
                 std::map<Node*, std::vector<int>>& faces, std::string& error)
{
    // With no names given, the active selection is used.
    auto names = objectsOrSelection(positional);
    if (names.empty()) {
        error = std::string(command) + ": nothing to act on (no objects given or selected)";
        return false;
    }
    for (auto& name : names) {
        std::vector<MSelectionList::Item> items;
        // Each name may stand for several items, such as an object or a face range.
        if (!parseSelection(name, items, error)) return false;
        for (auto& item : items) {
            // Items whose node is not found are skipped silently.
            Node* n = nodeOf(item.node);
            if (!n) continue;
            // A component item contributes its listed face indices; any other component type is an
            // error.
            if (auto* c = dynamic_cast<Component*>(item.component.kivData().get())) {
                if (c->type != MFn::kMeshPolygonComponent || !n->mesh) {
                    error = std::string(command) + ": only faces of meshes can be edited: " + name;
                    return false;
                }
                auto& list = faces[n];
                list.insert(list.end(), c->indices.begin(), c->indices.end());
                continue;
            }
            // A whole object contributes every face of each of its mesh shapes, either itself or
            // its direct children.
            std::vector<Node*> shapes = meshShapes(n);
            if (shapes.empty()) {
                error = std::string(command) + ": '" + name + "' is not a polygon mesh";
                return false;
            }
            for (Node* shape : shapes) {
                auto& list = faces[shape];
                for (int f = 0; f < shape->mesh->faceCount(); ++f) list.push_back(f);
            }
        }
    }
    // Sorting and removing duplicates means an object named together with one of its faces lists
    // each face once.
    for (auto& [shape, list] : faces) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    return true;
}

// Splits a face into triangles by clipping ears in the face's plane; returns the corner
// positions (0..n-1) of each triangle, n - 2 of them. Concave faces are cut along their inside.
std::vector<std::array<int, 3>> triangulate(const MeshData& m, int offset, int n)
{
    // p[k] is the position of the face's k-th corner, read through faceVertices starting at
    // offset.
    std::vector<Vec> p(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) p[k] = m.points[static_cast<size_t>(m.faceVertices[offset + k])];
    // Newell's sum gives a normal whose direction follows the face's winding even for concave or
    // slightly bent faces; ear tests below compare against it.
    Vec normal{0, 0, 0};
    for (int k = 0; k < n; ++k) {
        const Vec& a = p[k];
        const Vec& b = p[(k + 1) % n];
        normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
        normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
        normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    // left holds the corner positions still in the shrinking polygon.
    std::vector<int> left(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) left[k] = k;
    std::vector<std::array<int, 3>> out;
    // q is inside (or on the border of) triangle a, b, c when it does not lie right of any edge as
    // seen along the normal.
    auto inside = [&](const Vec& q, int a, int b, int c) {
        const Vec e[3] = {sub(p[b], p[a]), sub(p[c], p[b]), sub(p[a], p[c])};
        const Vec d[3] = {sub(q, p[a]), sub(q, p[b]), sub(q, p[c])};
        for (int i = 0; i < 3; ++i)
            if (dot(cross(e[i], d[i]), normal) < 0) return false;
        return true;
    };
    // Each clip removes one corner, so an n-corner face takes n - 3 clips before the last
    // triangle.
    while (left.size() > 3) {
        const size_t count = left.size();
        bool clipped = false;
        for (size_t i = 0; i < count && !clipped; ++i) {
            // a, b and c are consecutive remaining corners, wrapping around the ends.
            const int a = left[(i + count - 1) % count], b = left[i], c = left[(i + 1) % count];
            // Convex corner, and no other corner inside the ear.
            if (dot(cross(sub(p[b], p[a]), sub(p[c], p[b])), normal) <= 0) continue;
            // Any other remaining corner inside or on the candidate ear rejects it, which keeps
            // cuts inside concave faces.
            bool empty = true;
            for (int k : left)
                if (k != a && k != b && k != c && inside(p[k], a, b, c)) empty = false;
            if (!empty) continue;
            // The first acceptable ear is cut off and its middle corner removed. A convex square
            // 0, 1, 2, 3 clips (3, 0, 1) first, leaving (1, 2, 3).
            out.push_back({a, b, c});
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
        }
        // A degenerate face (collinear or self-crossing corners): fan out what is left.
        if (!clipped) {
            // The fan starts at the first remaining corner, so every such face still yields
            // left.size() - 2 triangles.
            for (size_t i = 1; i + 1 < left.size(); ++i) out.push_back({left[0], left[i], left[i + 1]});
            left.clear();
        }
    }
    // The last three corners form the final triangle.
    if (left.size() == 3) out.push_back({left[0], left[1], left[2]});
    return out;
}

// Rebuilds a mesh with each listed face replaced by the faces `split` makes of it (corner
// positions within the face); set memberships follow the new face numbers.
template <typename Split>
void rebuildFaces(Node* shape, const std::vector<int>& faces, Split split)
{
    // The mesh is rebuilt into out and swapped in at the end; offsets stay tied to the old mesh.
    MeshData& m = *shape->mesh;
    // Face numbers outside the mesh are ignored.
    std::vector<bool> chosen(m.faceCounts.size(), false);
    for (int f : faces)
        if (f >= 0 && f < m.faceCount()) chosen[static_cast<size_t>(f)] = true;
    const std::vector<int> offsets = m.faceOffsets();
    MeshData out;
    // Points, normals and the set values carry over unchanged; only the per-corner id lists are
    // rebuilt.
    out.points = m.points;
    out.normals = m.normals;
    out.currentUVSet = m.currentUVSet;
    for (auto& s : m.uvSets) out.uvSets.push_back({s.name, s.u, s.v, {}});
    out.currentColorSet = m.currentColorSet;
    for (auto& s : m.colorSets) out.colorSets.push_back({s.name, s.colors, {}, s.representation, s.clamped});
    // A face with holes is kept whole: splitting its outline alone would fill the holes.
    std::vector<bool> holed(m.faceCounts.size(), false);
    // Marks the faces that have holes.
    for (const auto& h : m.holes)
        if (h.face >= 0 && h.face < m.faceCount()) holed[static_cast<size_t>(h.face)] = true;
    // newFaces[f] lists the new face numbers that replace old face f.
    std::vector<std::vector<int>> newFaces(m.faceCounts.size());
    // Copies one corner's vertex, normal id, UV ids and color ids; an absent list gives -1, and a
    // color id list shorter than the corners is padded with -1.
    auto corner = [&](int c) {
        out.faceVertices.push_back(m.faceVertices[static_cast<size_t>(c)]);
        out.normalIds.push_back(m.normalIds.empty() ? -1 : m.normalIds[static_cast<size_t>(c)]);
        for (size_t s = 0; s < m.uvSets.size(); ++s)
            out.uvSets[s].uvIds.push_back(m.uvSets[s].uvIds.empty() ? -1 : m.uvSets[s].uvIds[static_cast<size_t>(c)]);
        for (size_t s = 0; s < m.colorSets.size(); ++s)
            out.colorSets[s].colorIds.push_back(static_cast<size_t>(c) < m.colorSets[s].colorIds.size()
                                                    ? m.colorSets[s].colorIds[static_cast<size_t>(c)]
                                                    : -1);
    };
    for (size_t f = 0; f < m.faceCounts.size(); ++f) {
        const int n = m.faceCounts[f];
        std::vector<std::vector<int>> parts;
        // The split is asked only for chosen faces without holes; an empty answer keeps the face
        // whole.
        if (chosen[f] && !holed[f]) parts = split(m, offsets[f], n);
        if (parts.empty()) {
            parts.emplace_back();
            for (int k = 0; k < n; ++k) parts.back().push_back(k);
        }
        // Each part is a list of corner positions within the old face, offset to reach the old
        // corner index.
        for (const auto& part : parts) {
            newFaces[f].push_back(out.faceCount());
            out.faceCounts.push_back(static_cast<int>(part.size()));
            for (int k : part) corner(offsets[f] + k);
        }
    }
    // A hole moves to its face's new number only when the face became exactly one new face; holed
    // faces are never split, so they always qualify.
    for (const auto& h : m.holes)
        if (h.face >= 0 && h.face < m.faceCount() && newFaces[static_cast<size_t>(h.face)].size() == 1) {
            out.holes.push_back(h);
            out.holes.back().face = newFaces[static_cast<size_t>(h.face)][0];
        }
    // When the old mesh had no normal ids, the -1 filler is dropped rather than kept.
    if (m.normalIds.empty()) out.normalIds.clear();
    *shape->mesh = std::move(out);
    // Set memberships are remapped: a member face 2 that became new faces 3 and 4 is replaced by
    // both.
    for (const NodePtr& n : Scene::get().nodes())
        for (SetMember& member : n->members) {
            if (member.node != shape || member.faces.empty()) continue;
            std::vector<int> mapped;
            for (int f : member.faces)
                if (f >= 0 && static_cast<size_t>(f) < newFaces.size())
                    mapped.insert(mapped.end(), newFaces[static_cast<size_t>(f)].begin(),
                                  newFaces[static_cast<size_t>(f)].end());
            member.faces = mapped;
        }
    // The selection is cleared because any face indices it held refer to the old numbering.
    Scene::get().activeSelection().clear();
}

// Each shape is rebuilt in turn, and the result names are numbered by edited shape, starting at 1.
bool polyTriangulateCommand(const CommandCall& call, Value& result, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {{"ch", "constructionHistory", 1}, {"n", "name", 1}}, error)) return false;
    std::map<Node*, std::vector<int>> faces;
    if (!facesToEdit("polyTriangulate", f.positional(), faces, error)) return false;
    std::vector<std::string> names;
    for (auto& [shape, list] : faces) {
        // Faces with three or fewer corners answer no parts and so stay as they are.
        rebuildFaces(shape, list, [](const MeshData& m, int offset, int n) {
            std::vector<std::vector<int>> parts;
            if (n <= 3) return parts;
            for (const auto& t : triangulate(m, offset, n)) parts.push_back({t[0], t[1], t[2]});
            return parts;
        });
        names.push_back("polyTriangulate" + std::to_string(names.size() + 1));
    }
    result = Value::ofStringArray(names);
    return true;
}

// Joins pairs of triangles that share an edge into quads, when the quad is flat and convex.
bool polyQuadCommand(const CommandCall& call, Value& result, std::string& error)
{
    // Only the faces are used; the flags are accepted for compatibility.
    ParsedFlags f;
    if (!f.parse(call, {{"ch", "constructionHistory", 1}, {"a", "angle", 1}, {"kgb", "keepGroupBorder", 1},
                        {"ktb", "keepTextureBorders", 1}, {"khe", "keepHardEdges", 1}, {"n", "name", 1}},
                 error))
        return false;
    std::map<Node*, std::vector<int>> faces;
    if (!facesToEdit("polyQuad", f.positional(), faces, error)) return false;
    std::vector<std::string> names;
    for (auto& [shape, list] : faces) {
        MeshData& m = *shape->mesh;
        const std::vector<int> offsets = m.faceOffsets();
        std::vector<bool> chosen(m.faceCounts.size(), false), used(m.faceCounts.size(), false);
        // Only triangles from the list can be joined.
        for (int face : list) chosen[static_cast<size_t>(face)] = true;
        // Pairs: triangle a with the next chosen triangle sharing an edge in opposite order.
        std::vector<int> partner(m.faceCounts.size(), -1);
        // quadFrom is allocated alongside the other per-face arrays.
        std::vector<int> quadFrom(m.faceCounts.size(), -1);  // corner of a opposite the edge
        // quads[a] holds the four old corner indices of the quad that replaces triangle a.
        std::vector<std::array<int, 4>> quads(m.faceCounts.size());
        // Faces with holes are left as they are.
        for (const auto& h : m.holes)
            if (h.face >= 0 && h.face < m.faceCount()) chosen[static_cast<size_t>(h.face)] = false;
        // Pairing is greedy in face order: each chosen, unused triangle takes the first later
        // triangle that shares an edge and passes the shape test.
        for (size_t a = 0; a < m.faceCounts.size(); ++a) {
            if (!chosen[a] || used[a] || m.faceCounts[a] != 3) continue;
            for (size_t b = a + 1; b < m.faceCounts.size() && partner[a] < 0; ++b) {
                if (!chosen[b] || used[b] || m.faceCounts[b] != 3) continue;
                for (int i = 0; i < 3 && partner[a] < 0; ++i)
                    for (int j = 0; j < 3; ++j) {
                        // The edge a0→a1 must appear in b as a1→a0, which means both triangles
                        // share it with consistent winding.
                        const int a0 = m.faceVertices[offsets[a] + i], a1 = m.faceVertices[offsets[a] + (i + 1) % 3];
                        const int b0 = m.faceVertices[offsets[b] + j], b1 = m.faceVertices[offsets[b] + (j + 1) % 3];
                        if (a0 != b1 || a1 != b0) continue;
                        // Quad corners (as corner indices): a's i, b's opposite corner, a's i+1, a's i+2.
                        const int ca[3] = {offsets[a] + i, offsets[a] + (i + 1) % 3, offsets[a] + (i + 2) % 3};
                        // b's third corner is the one not on the shared edge.
                        const int cb = offsets[b] + (j + 2) % 3;
                        // For a = (0, 1, 2) and b = (1, 0, 3), the shared edge is 0→1, b's third
                        // corner is vertex 3, and the quad runs 0, 3, 1, 2.
                        const std::array<int, 4> q{ca[0], cb, ca[1], ca[2]};
                        // Flat and convex: every corner turns the same way as the triangles.
                        Vec pts[4];
                        // pts follow the quad order: a's corner i, b's third corner, a's corner
                        // i+1, a's corner i+2.
                        for (int k = 0; k < 4; ++k) pts[k] = m.points[static_cast<size_t>(m.faceVertices[q[k]])];
                        // na is the normal of triangle a, built from quad corners 0, 2 and 3.
                        const Vec na = cross(sub(pts[2], pts[0]), sub(pts[3], pts[0]));
                        bool convex = true;
                        // Every corner must turn the same way as a, by more than a tolerance
                        // scaled by |na|²; the negated comparison also rejects NaN.
                        for (int k = 0; k < 4; ++k) {
                            const Vec t = cross(sub(pts[(k + 1) % 4], pts[k]), sub(pts[(k + 2) % 4], pts[(k + 1) % 4]));
                            const double c = dot(t, na);
                            if (!(c > 1e-12 * dot(na, na))) convex = false;
                        }
                        // nb is the normal of triangle b, built from quad corners 0, 1 and 2.
                        const Vec nb = cross(sub(pts[1], pts[0]), sub(pts[2], pts[0]));
                        const double lengths = std::sqrt(dot(na, na) * dot(nb, nb));
                        // The cosine between the two triangle normals must exceed 0.999, which
                        // allows a bend of about 2.6 degrees at most.
                        if (!convex || !(dot(na, nb) > 0.999 * lengths)) continue;
                        partner[a] = static_cast<int>(b);
                        used[a] = used[b] = true;
                        quads[a] = q;
                        // Stops the j loop; the partner checks end the i and b loops.
                        break;
                    }
            }
        }
        // Rebuild: a keeps the quad, b disappears.
        MeshData out;
        // As in rebuildFaces, the shared data carries over and the per-corner ids are rebuilt.
        out.points = m.points;
        out.normals = m.normals;
        out.currentUVSet = m.currentUVSet;
        for (auto& s : m.uvSets) out.uvSets.push_back({s.name, s.u, s.v, {}});
        out.currentColorSet = m.currentColorSet;
        for (auto& s : m.colorSets) out.colorSets.push_back({s.name, s.colors, {}, s.representation, s.clamped});
        // newIndex maps each old face to its new number; absorbed faces stay -1 until the end.
        std::vector<int> newIndex(m.faceCounts.size(), -1);
        auto corner = [&](int c) {
            out.faceVertices.push_back(m.faceVertices[static_cast<size_t>(c)]);
            out.normalIds.push_back(m.normalIds.empty() ? -1 : m.normalIds[static_cast<size_t>(c)]);
            for (size_t s = 0; s < m.uvSets.size(); ++s)
                out.uvSets[s].uvIds.push_back(m.uvSets[s].uvIds.empty() ? -1 : m.uvSets[s].uvIds[static_cast<size_t>(c)]);
            for (size_t s = 0; s < m.colorSets.size(); ++s)
                out.colorSets[s].colorIds.push_back(static_cast<size_t>(c) < m.colorSets[s].colorIds.size()
                                                        ? m.colorSets[s].colorIds[static_cast<size_t>(c)]
                                                        : -1);
        };
        // Each paired b is marked absorbed and is not written.
        std::vector<bool> absorbed(m.faceCounts.size(), false);
        for (size_t a = 0; a < m.faceCounts.size(); ++a)
            if (partner[a] >= 0) absorbed[static_cast<size_t>(partner[a])] = true;
        // Faces keep their relative order, and each quad takes the place of its first triangle.
        for (size_t face = 0; face < m.faceCounts.size(); ++face) {
            if (absorbed[face]) continue;
            newIndex[face] = out.faceCount();
            if (partner[face] >= 0) {
                out.faceCounts.push_back(4);
                for (int c : quads[face]) corner(c);
            } else {
                out.faceCounts.push_back(m.faceCounts[face]);
                for (int k = 0; k < m.faceCounts[face]; ++k) corner(offsets[face] + k);
            }
        }
        // Holed faces are never paired, so each keeps its hole at its new number.
        for (const auto& h : m.holes)
            if (h.face >= 0 && h.face < m.faceCount() && newIndex[static_cast<size_t>(h.face)] >= 0) {
                out.holes.push_back(h);
                out.holes.back().face = newIndex[static_cast<size_t>(h.face)];
            }
        // Only after the faces are written does b get a's new number, so set members of b follow
        // into the quad.
        for (size_t a = 0; a < m.faceCounts.size(); ++a)
            if (partner[a] >= 0) newIndex[static_cast<size_t>(partner[a])] = newIndex[a];
        if (m.normalIds.empty()) out.normalIds.clear();
        *shape->mesh = std::move(out);
        for (const NodePtr& n : Scene::get().nodes())
            for (SetMember& member : n->members) {
                if (member.node != shape || member.faces.empty()) continue;
                std::vector<int> mapped;
                for (int face : member.faces)
                    if (face >= 0 && static_cast<size_t>(face) < newIndex.size()) mapped.push_back(newIndex[face]);
                // A set holding both triangles of a pair would otherwise list the quad twice.
                std::sort(mapped.begin(), mapped.end());
                mapped.erase(std::unique(mapped.begin(), mapped.end()), mapped.end());
                member.faces = mapped;
            }
        // The selection is cleared because its face numbers are now out of date.
        Scene::get().activeSelection().clear();
        names.push_back("polyQuad" + std::to_string(names.size() + 1));
    }
    result = Value::ofStringArray(names);
    return true;
}

// polyNormal -normalMode 0 reverses the faces: their corners run the other way round and
// their normals point the other way. Other modes are not supported.
bool polyNormalCommand(const CommandCall& call, Value& result, std::string& error)
{
    // The other flags are accepted for compatibility and have no effect.
    ParsedFlags f;
    if (!f.parse(call, {{"nm", "normalMode", 1}, {"unm", "userNormalMode", 1}, {"ch", "constructionHistory", 1},
                        {"n", "name", 1}},
                 error))
        return false;
    // With no -normalMode, mode stays 0, so a plain polyNormal reverses.
    double mode = 0;
    if (!flagNumber(f, "normalMode", "polyNormal", mode, error)) return false;
    if (mode != 0) {
        error = "polyNormal: only -normalMode 0 (reverse) is supported";
        return false;
    }
    std::map<Node*, std::vector<int>> faces;
    if (!facesToEdit("polyNormal", f.positional(), faces, error)) return false;
    std::vector<std::string> names;
    for (auto& [shape, list] : faces) {
        MeshData& m = *shape->mesh;
        // Normals used by a reversed face are turned; one shared with a face that stays gets a
        // turned copy.
        std::vector<bool> reversed(m.faceCounts.size(), false);
        for (int face : list) reversed[static_cast<size_t>(face)] = true;
        const std::vector<int> offsets = m.faceOffsets();
        // Records, for each normal id, whether any kept face or any reversed face uses it;
        // out-of-range ids are ignored.
        std::vector<int> usedByKept(m.normals.size(), 0), usedByReversed(m.normals.size(), 0);
        if (!m.normalIds.empty())
            for (size_t face = 0; face < m.faceCounts.size(); ++face)
                for (int k = 0; k < m.faceCounts[face]; ++k) {
                    const int id = m.normalIds[static_cast<size_t>(offsets[face] + k)];
                    if (id < 0 || static_cast<size_t>(id) >= m.normals.size()) continue;
                    (reversed[face] ? usedByReversed : usedByKept)[static_cast<size_t>(id)] = 1;
                }
        // turned[id] is the normal id that reversed faces use in place of id, or -1 when the id is
        // unchanged.
        std::vector<int> turned(m.normals.size(), -1);
        for (size_t id = 0; id < m.normals.size(); ++id) {
            if (!usedByReversed[id]) continue;
            auto n = m.normals[id];
            for (float& c : n) c = -c;
            // A normal shared with a kept face gets a negated copy appended: with four normals, a
            // shared id 2 gets copy 4. A normal used only by reversed faces is negated in place.
            if (usedByKept[id]) {
                turned[id] = static_cast<int>(m.normals.size());
                m.normals.push_back(n);
            } else {
                turned[id] = static_cast<int>(id);
                m.normals[id] = n;
            }
        }
        for (size_t face = 0; face < m.faceCounts.size(); ++face) {
            if (!reversed[face]) continue;
            const int o = offsets[face], n = m.faceCounts[face];
            // Reverses corners 1..n-1 and keeps corner 0, so 0, 1, 2, 3 becomes 0, 3, 2, 1. Lists
            // too short to hold the face, such as empty normal ids, are skipped.
            auto flip = [&](std::vector<int>& a) {
                if (n < 3 || a.size() < static_cast<size_t>(o + n)) return;
                std::reverse(a.begin() + o + 1, a.begin() + o + n);
            };
            // Vertices, normal ids and UV ids are flipped alike, so each corner keeps its own
            // data.
            flip(m.faceVertices);
            flip(m.normalIds);
            for (auto& s : m.uvSets) flip(s.uvIds);
            // Remapping runs after the flip; it only swaps ids, so the order does not matter here.
            if (!m.normalIds.empty())
                for (int k = 0; k < n; ++k) {
                    int& id = m.normalIds[static_cast<size_t>(o + k)];
                    if (id >= 0 && static_cast<size_t>(id) < turned.size() && turned[static_cast<size_t>(id)] >= 0)
                        id = turned[static_cast<size_t>(id)];
                }
        }
        names.push_back("polyNormal" + std::to_string(names.size() + 1));
    }
    result = Value::ofStringArray(names);
    return true;
}

// Synopses of the commands whose use is not obvious from their flags.
const std::map<std::string, std::string>& helpTexts()
{
    // Built once on first use; the key is the exact command name.
    static const std::map<std::string, std::string> texts = {
        {"VOR_generateFloatTextureCmd",
         "Synopsis: VOR_generateFloatTextureCmd interval surveyInterval convergence maxShots direct indirect "
         "bands samples upAxis dirAxis skyType \"nodes\"\n"
         "Solves the global illumination of the visible meshes and lights with KivBatch and brings the result "
         "back as float textures, the UV set \"VorUv\" on every solved mesh and the node \"VorUvChooser\".\n"
         "   1 interval        float  sample spacing on ordinary surfaces (scene units, above 0)\n"
         "   2 surveyInterval  float  sample spacing on survey surfaces (VOR_surveyShader; above 0)\n"
         "   3 convergence     float  share of the indirect energy to shoot (above 0, at most 1), e.g. 0.95\n"
         "   4 maxShots        int    most shots of the indirect phase (0 or more)\n"
         "   5 direct          int    1 to shoot the lights' direct light, 0 not to\n"
         "   6 indirect        int    1 to shoot inter-reflected light, 0 not to\n"
         "   7 bands           int    environment light: elevation bands minus one (1-1000, -1 default 10)\n"
         "   8 samples         int    environment light: samples in the horizon band (1-100000, -1 default 40)\n"
         "   9 upAxis          int    environment image's up axis: 0 +x, 1 +y, 2 +z, 3 -x, 4 -y, 5 -z\n"
         "  10 dirAxis         int    environment image's direction axis, the same codes\n"
         "  11 skyType         int    0 or 1 plain sky, 2 survey surfaces take the image's colour\n"
         "  12 nodes           string VOR_floatTexture nodes that receive the result, separated by spaces\n"
         "Per mesh shape: the attributes useMinEdgeLength (int) and minEdgeLength (float) replace the interval.\n"
         "Result: \"DoIt: handle width height components max(rgb) min(rgb) average(rgb)\" per float texture; "
         "on failure the command fails and answers \"Error: \" with the reason.\n"
         "Then VOR_showSolution shows the result in the viewport and the render, VOR_hideSolution takes it away."},
        {"polyTriangulate", "Synopsis: polyTriangulate [objects or faces]\nSplits faces with more than three corners into triangles."},
        {"polyQuad", "Synopsis: polyQuad [objects or faces]\nJoins pairs of flat triangles into quads."},
        {"polyNormal", "Synopsis: polyNormal -normalMode 0 [objects or faces]\nReverses the faces (their normals and winding)."},
    };
    // The map lives for the whole program, so handing out a reference is fine.
    return texts;
}

// The help table comes first; any other registered command gets a generic synopsis, and an unknown
// name is an error.
bool helpCommand(const CommandCall& call, Value& result, std::string& error)
{
    ParsedFlags f;
    if (!f.parse(call, {}, error)) return false;
    if (f.positional().size() != 1) {
        error = "help: give one command name";
        return false;
    }
    const std::string name = f.positional()[0].asString();
    auto found = helpTexts().find(name);
    if (found != helpTexts().end()) {
        result = Value::ofString(found->second);
        return true;
    }
    if (!mel::hasCommand(name)) {
        error = "help: no command '" + name + "'";
        return false;
    }
    result = Value::ofString("Synopsis: " + name + " (a command without a description)");
    return true;
}

// Registered when the library is loaded, as the other scene commands.
const bool registered = [] {
    // Runs at static initialization, like the registration in command_util.cpp.
    mel::registerCommand("polyTriangulate", polyTriangulateCommand);
    mel::registerCommand("polyQuad", polyQuadCommand);
    mel::registerCommand("polyNormal", polyNormalCommand);
    mel::registerCommand("help", helpCommand);
    return true;
}();

}  // namespace

}  // namespace kivhost::commands
