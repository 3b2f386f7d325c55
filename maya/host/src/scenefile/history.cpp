// The primitive creation nodes and the geometry-passing nodes of modelling history.
#include "scenefile/history.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace kivhost::scenefile {

namespace {

// A mesh under construction: points welded by position, one UV per grid point.
struct Builder {
    // Points, faces and corner lists are appended in step. The UV set's uvIds follow faceVertices
    // entry for entry.
    MeshData mesh;
    MeshData::UVSet uv{"map1", {}, {}, {}};
    // The key is each coordinate rounded to millionths. Points that coincide within that rounding,
    // such as a cube corner made by three sides, share one id.
    std::map<std::tuple<long long, long long, long long>, int> welded;

    // Returns the existing id for a welded position. The first coordinates given for it are kept.
    int point(double x, double y, double z)
    {
        auto key = std::make_tuple(std::llround(x * 1e6), std::llround(y * 1e6), std::llround(z * 1e6));
        auto it = welded.find(key);
        if (it != welded.end()) return it->second;
        int id = static_cast<int>(mesh.points.size());
        mesh.points.push_back({x, y, z});
        welded[key] = id;
        return id;
    }
    // UVs are never welded. Each call adds a new one, so seams get separate UVs.
    int uvPoint(double u, double v)
    {
        uv.u.push_back(static_cast<float>(u));
        uv.v.push_back(static_cast<float>(v));
        return static_cast<int>(uv.u.size()) - 1;
    }
    // Both lists are appended in the same order, which lets orientOutward reverse them over the
    // same range.
    void face(const std::vector<int>& corners, const std::vector<int>& uvs)
    {
        mesh.faceCounts.push_back(static_cast<int>(corners.size()));
        mesh.faceVertices.insert(mesh.faceVertices.end(), corners.begin(), corners.end());
        uv.uvIds.insert(uv.uvIds.end(), uvs.begin(), uvs.end());
    }
    // Turns every face to face away from the origin (the primitives are convex about it).
    void orientOutward()
    {
        // The face normal comes from Newell's sum over the edges. c is the sum of the corners,
        // which has the centroid's direction.
        auto offsets = mesh.faceOffsets();
        for (size_t f = 0; f < mesh.faceCounts.size(); ++f) {
            int count = mesh.faceCounts[f];
            double n[3] = {0, 0, 0}, c[3] = {0, 0, 0};
            for (int k = 0; k < count; ++k) {
                const auto& a = mesh.points[mesh.faceVertices[offsets[f] + k]];
                const auto& b = mesh.points[mesh.faceVertices[offsets[f] + (k + 1) % count]];
                n[0] += (a[1] - b[1]) * (a[2] + b[2]);
                n[1] += (a[2] - b[2]) * (a[0] + b[0]);
                n[2] += (a[0] - b[0]) * (a[1] + b[1]);
                for (int i = 0; i < 3; ++i) c[i] += a[i];
            }
            // A normal pointing back toward the origin reverses both the corner list and the UV
            // list. A face whose centroid lies at the origin is left as built.
            if (n[0] * c[0] + n[1] * c[1] + n[2] * c[2] < 0) {
                std::reverse(mesh.faceVertices.begin() + offsets[f], mesh.faceVertices.begin() + offsets[f] + count);
                std::reverse(uv.uvIds.begin() + offsets[f], uv.uvIds.begin() + offsets[f] + count);
            }
        }
    }
    MeshData finish()
    {
        // One UV set, "map1", which is made current. The mesh is moved out, so the builder is
        // finished after this.
        mesh.uvSets = {uv};
        mesh.currentUVSet = "map1";
        return std::move(mesh);
    }
};

int subdivisions(const HistoryNode& n, const char* s, const char* l, double fallback, int minimum)
{
    // NaN or a value below the minimum becomes the minimum, and the result is capped at 1000 and
    // truncated. With minimum 1, 0.5 gives 1 and 2.7 gives 2.
    double d = n.number(s, l, fallback);
    if (!(d >= minimum)) d = minimum;
    return static_cast<int>(std::min(d, 1000.0));
}

void cube(const HistoryNode& n, Builder& b)
{
    double size[3] = {n.number("w", "width", 1), n.number("h", "height", 1), n.number("d", "depth", 1)};
    int div[3] = {subdivisions(n, "sw", "subdivisionsWidth", 1, 1), subdivisions(n, "sh", "subdivisionsHeight", 1, 1),
                  subdivisions(n, "sd", "subdivisionsDepth", 1, 1)};
    // Each side: the fixed axis and its sign, then the two axes the grid runs along.
    const int sides[6][3] = {{2, 0, 1}, {1, 0, 2}, {2, 0, 1}, {1, 0, 2}, {0, 2, 1}, {0, 2, 1}};
    // The sign puts side 0 at +z, side 1 at +y, side 2 at −z, side 3 at −y, side 4 at +x and side
    // 5 at −x.
    const double signs[6] = {1, 1, -1, -1, 1, -1};
    for (int s = 0; s < 6; ++s) {
        int fixed = sides[s][0], a = sides[s][1], c = sides[s][2];
        int na = div[a], nc = div[c];
        std::vector<int> ids((na + 1) * (nc + 1)), uvs((na + 1) * (nc + 1));
        for (int j = 0; j <= nc; ++j)
            for (int i = 0; i <= na; ++i) {
                double p[3];
                p[fixed] = signs[s] * size[fixed] / 2;
                // With two divisions and size 1, the grid runs −0.5, 0, 0.5.
                p[a] = -size[a] / 2 + size[a] * i / na;
                p[c] = -size[c] / 2 + size[c] * j / nc;
                // Grid points on shared edges weld to those of the neighbouring side.
                ids[j * (na + 1) + i] = b.point(p[0], p[1], p[2]);
                // Six squares side by side in UV space, one per side.
                uvs[j * (na + 1) + i] = b.uvPoint((s % 3 + static_cast<double>(i) / na) / 3.0,
                                                  (s / 3 + static_cast<double>(j) / nc) / 2.0);
            }
        for (int j = 0; j < nc; ++j)
            for (int i = 0; i < na; ++i) {
                int k = j * (na + 1) + i;
                // Each quad goes from the cell's corner k along the row to k+1, then up to the
                // next row at k+na+2 and back to k+na+1.
                b.face({ids[k], ids[k + 1], ids[k + na + 2], ids[k + na + 1]},
                       {uvs[k], uvs[k + 1], uvs[k + na + 2], uvs[k + na + 1]});
            }
    }
    // The grid order does not give every side the same winding, so each face is turned outward
    // here.
    b.orientOutward();
}

void plane(const HistoryNode& n, Builder& b)
{
    double w = n.number("w", "width", 1), h = n.number("h", "height", 1);
    // Without subdivision attributes, the plane is a 10×10 grid.
    int nx = subdivisions(n, "sw", "subdivisionsWidth", 10, 1), ny = subdivisions(n, "sh", "subdivisionsHeight", 10, 1);
    // Rows from +z to -z, columns from -x to +x; faces wind counter-clockwise seen from +y.
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            // Every plane point is distinct and every UV is new, so point ids and UV ids both
            // equal j*(nx+1)+i. The faces below use those indices directly.
            b.point(-w / 2 + w * i / nx, 0.0, h / 2 - h * j / ny);
            b.uvPoint(static_cast<double>(i) / nx, static_cast<double>(j) / ny);
        }
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            int a = j * (nx + 1) + i;
            b.face({a, a + 1, a + nx + 2, a + nx + 1}, {a, a + 1, a + nx + 2, a + nx + 1});
        }
}

// Rings of points around the y axis: sphere (radius by height) and cylinder share the layout.
void sphere(const HistoryNode& n, Builder& b)
{
    double r = n.number("r", "radius", 1);
    // Defaults of 20 and 20, with at least 3 around the axis and 2 in height.
    int sa = subdivisions(n, "sa", "subdivisionsAxis", 20, 3), sh = subdivisions(n, "sh", "subdivisionsHeight", 20, 2);
    auto at = [&](int i, int j) {
        // theta runs from 0 at the top (y = r) to π at the bottom. At theta 0 and π the sine is
        // zero to within the welding rounding, so each pole welds to one point. i % sa wraps the
        // last column onto the first.
        double theta = M_PI * j / sh, phi = 2 * M_PI * (i % sa) / sa;
        return b.point(r * std::sin(theta) * std::cos(phi), r * std::cos(theta), -r * std::sin(theta) * std::sin(phi));
    };
    // u reaches 1 at i = sa, giving the seam its own UVs apart from u = 0.
    auto uvAt = [&](int i, int j) { return b.uvPoint(static_cast<double>(i) / sa, 1.0 - static_cast<double>(j) / sh); };
    for (int j = 0; j < sh; ++j)
        for (int i = 0; i < sa; ++i) {
            // The top and bottom rows are triangles meeting at the poles, and the rows between are
            // quads. With sh = 2 there are only triangles.
            if (j == 0)
                b.face({at(i, 0), at(i, 1), at(i + 1, 1)}, {uvAt(i, 0), uvAt(i, 1), uvAt(i + 1, 1)});
            else if (j == sh - 1)
                b.face({at(i, j), at(i, sh), at(i + 1, j)}, {uvAt(i, j), uvAt(i, sh), uvAt(i + 1, j)});
            else
                b.face({at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)},
                       {uvAt(i, j), uvAt(i, j + 1), uvAt(i + 1, j + 1), uvAt(i + 1, j)});
        }
    b.orientOutward();
}

void cylinder(const HistoryNode& n, Builder& b)
{
    // Defaults: radius 1, height 2, one height division, and one cap division. A cap division
    // count of 0 is allowed.
    double r = n.number("r", "radius", 1), h = n.number("h", "height", 2);
    int sa = subdivisions(n, "sa", "subdivisionsAxis", 20, 3), sh = subdivisions(n, "sh", "subdivisionsHeight", 1, 1);
    int sc = subdivisions(n, "sc", "subdivisionsCaps", 1, 0);
    auto ring = [&](int i, double y, double radius) {
        double phi = 2 * M_PI * (i % sa) / sa;
        return b.point(radius * std::cos(phi), y, -radius * std::sin(phi));
    };
    for (int j = 0; j < sh; ++j)
        for (int i = 0; i < sa; ++i) {
            double y0 = -h / 2 + h * j / sh, y1 = -h / 2 + h * (j + 1) / sh;
            double u0 = static_cast<double>(i) / sa, u1 = static_cast<double>(i + 1) / sa;
            // The side wall uses the lower half of UV space, with v from 0 to 0.5.
            double v0 = 0.5 * j / sh, v1 = 0.5 * (j + 1) / sh;
            b.face({ring(i, y0, r), ring(i + 1, y0, r), ring(i + 1, y1, r), ring(i, y1, r)},
                   {b.uvPoint(u0, v0), b.uvPoint(u1, v0), b.uvPoint(u1, v1), b.uvPoint(u0, v1)});
        }
    for (double y : {-h / 2, h / 2}) {
        // The cap UVs are discs of radius 0.25 centred at (0.25, 0.75) for the bottom and (0.75,
        // 0.75) for the top.
        double side = y > 0 ? 0.75 : 0.25;
        auto capUv = [&](int i, double radius) {
            double phi = 2 * M_PI * (i % sa) / sa;
            return b.uvPoint(side + 0.25 * radius / r * std::cos(phi), 0.75 + 0.25 * radius / r * std::sin(phi));
        };
        // With no cap divisions, each cap is a single n-sided face.
        if (sc == 0) {
            std::vector<int> corners, uvs;
            for (int i = 0; i < sa; ++i) {
                corners.push_back(ring(i, y, r));
                uvs.push_back(capUv(i, r));
            }
            b.face(corners, uvs);
            continue;
        }
        int centre = b.point(0, y, 0), centreUv = b.uvPoint(side, 0.75);
        // The innermost ring is triangles around the centre, and every further ring is quads. With
        // sc = 2, the caps have triangles out to r/2 and quads from r/2 to r.
        for (int k = 0; k < sc; ++k) {
            double r0 = r * k / sc, r1 = r * (k + 1) / sc;
            for (int i = 0; i < sa; ++i) {
                if (k == 0)
                    b.face({centre, ring(i, y, r1), ring(i + 1, y, r1)}, {centreUv, capUv(i, r1), capUv(i + 1, r1)});
                else
                    b.face({ring(i, y, r0), ring(i, y, r1), ring(i + 1, y, r1), ring(i + 1, y, r0)},
                           {capUv(i, r0), capUv(i, r1), capUv(i + 1, r1), capUv(i + 1, r0)});
            }
        }
    }
    // Cap and wall winding are left to orientOutward.
    b.orientOutward();
}

// Turns a primitive built along +y to the node's axis.
void alignAxis(const HistoryNode& n, MeshData& mesh)
{
    auto it = n.numbers.find("ax");
    // The short name is tried first. Fewer than three values leaves the mesh as built.
    if (it == n.numbers.end()) it = n.numbers.find("axis");
    if (it == n.numbers.end() || it->second.size() < 3) return;
    double a[3] = {it->second[0], it->second[1], it->second[2]};
    double len = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    // A zero or NaN length leaves the mesh as built.
    if (!(len > 0)) return;
    for (double& x : a) x /= len;
    // Rotation taking y to a: about y x a by the angle between them (Rodrigues).
    double k[3] = {a[2], 0, -a[0]};
    // With a of unit length, s = |y × a| is the sine of the angle between them and c = a.y is its
    // cosine. k is the rotation axis, which lies in the xz plane.
    double s = std::sqrt(k[0] * k[0] + k[2] * k[2]), c = a[1];
    // When a is parallel to y there is no axis. For +y nothing changes. For −y a half turn about x
    // negates y and z.
    if (s < 1e-12) {
        if (c < 0)
            for (auto& p : mesh.points) {
                p[1] = -p[1];
                p[2] = -p[2];
            }
        return;
    }
    k[0] /= s;
    k[2] /= s;
    for (auto& p : mesh.points) {
        double v[3] = {p[0], p[1], p[2]};
        double kv = k[0] * v[0] + k[2] * v[2];
        double cross[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
        // v cos θ + (k × v) sin θ + k (k·v)(1 − cos θ). For a = (1,0,0): k = (0,0,−1), s = 1 and c
        // = 0, so (0,1,0) maps to (1,0,0).
        for (int i = 0; i < 3; ++i) p[i] = v[i] * c + cross[i] * s + k[i] * kv * (1 - c);
    }
}

}  // namespace

double HistoryNode::number(const char* shortName, const char* longName, double fallback) const
{
    for (const char* name : {shortName, longName}) {
        auto it = numbers.find(name);
        // A value that is missing, empty or not finite under the short name falls through to the
        // long name, then to the fallback.
        if (it != numbers.end() && !it->second.empty() && std::isfinite(it->second[0])) return it->second[0];
    }
    return fallback;
}

bool isCreationType(const std::string& type)
{
    return type == "polyCube" || type == "polyPlane" || type == "polySphere" || type == "polyCylinder";
}

bool isHistoryType(const std::string& type)
{
    return isCreationType(type) || type == "transformGeometry" || type == "groupParts" || type == "groupId" ||
           type == "animCurveTL" || type == "animCurveTA" || type == "animCurveTU";
}

bool createPrimitive(const HistoryNode& node, MeshData& mesh, std::string& error)
{
    // Sizes are checked only under their short names and only when present. Zero, negative and NaN
    // values are rejected before any geometry is built.
    for (const char* dim : {"w", "h", "d", "r"}) {
        auto it = node.numbers.find(dim);
        if (it != node.numbers.end() && !it->second.empty() && !(it->second[0] > 0)) {
            error = std::string("the size '") + dim + "' must be positive";
            return false;
        }
    }
    Builder b;
    if (node.type == "polyCube")
        cube(node, b);
    else if (node.type == "polyPlane")
        plane(node, b);
    else if (node.type == "polySphere")
        sphere(node, b);
    else if (node.type == "polyCylinder")
        cylinder(node, b);
    else {
        error = "'" + node.type + "' makes no geometry";
        return false;
    }
    mesh = b.finish();
    // The axis turn is applied after building, to the points only.
    alignAxis(node, mesh);
    return true;
}

void transformMesh(const HistoryNode& node, MeshData& mesh)
{
    // A matrix that does not have exactly 16 values leaves the mesh untouched.
    if (node.matrix.size() != 16) return;
    const auto& m = node.matrix;
    for (auto& p : mesh.points) {
        double x = p[0], y = p[1], z = p[2];
        // Row vectors: p * M.
        double w = x * m[3] + y * m[7] + z * m[11] + m[15];
        if (w == 0) w = 1;
        p = {(x * m[0] + y * m[4] + z * m[8] + m[12]) / w, (x * m[1] + y * m[5] + z * m[9] + m[13]) / w,
             (x * m[2] + y * m[6] + z * m[10] + m[14]) / w};
    }
    // Normals are dropped because they no longer match the moved points.
    mesh.normals.clear();
    mesh.normalIds.clear();
}

}  // namespace kivhost::scenefile
