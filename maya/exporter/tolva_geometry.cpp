/*
 * Collects the corners of one shading group's polygons into a shared vertex list and writes the
 * group as a "Geometry" block of text. addPolygon passes each corner to indexOf, which hashes the
 * record into buckets_ and returns the index of an equal vertex already in vertices_, or appends a
 * new one. It then reverses the polygon when its first normal opposes its winding. writeGeometry
 * writes the material, the textures, the builder's vertices and its polygons as fan triangles, in
 * that fixed order, through TolvaText. Each begin() there is closed by end(), and each openBlock
 * by closeBlock.
 */
#include "maya/exporter/tolva_geometry.h"

#include <algorithm>
#include <functional>

namespace kiv {

namespace {

// Hash consistent with the exact equality of the records: +0 and -0 compare equal, so they
// hash alike. (A NaN never compares equal, so its hash does not matter.)
void mix(std::size_t& seed, double value) {
    // Only +0.0 and -0.0 pass this test, and both leave it as +0.0.
    if (value == 0.0) value = 0.0;
    // The shifts of seed make the result depend on the order of the mixed values, so (x, y) = (1,
    // 2) and (2, 1) usually hash apart.
    seed ^= std::hash<double>{}(value) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

std::size_t hashRecord(const VertexRecord& r) {
    // Seeding with the number of UV pairs separates records that differ only in how many pairs
    // they carry; equality is still decided by operator==.
    std::size_t seed = r.uv.size();
    mix(seed, r.position.x);
    mix(seed, r.position.y);
    mix(seed, r.position.z);
    mix(seed, r.normal.x);
    mix(seed, r.normal.y);
    mix(seed, r.normal.z);
    for (const UvPair& p : r.uv) {
        mix(seed, p.u);
        mix(seed, p.v);
    }
    return seed;
}

const char* boolText(bool value) { return value ? "true" : "false"; }

}  // namespace

// Returns the index of the first vertex equal to record, appending record when none is equal.
// Unequal records whose hashes collide share a bucket and are told apart by the == test. For
// example, a later corner at (-0, 0, 0) with the same normal and UVs as vertex 0 returns 0 rather
// than a new index.
int GeometryBuilder::indexOf(const VertexRecord& record) {
    // operator[] creates an empty bucket for an unseen hash, so the push_back below registers the
    // first vertex with that hash.
    std::vector<int>& bucket = buckets_[hashRecord(record)];
    for (const int index : bucket) {
        if (vertices_[static_cast<std::size_t>(index)] == record) return index;
    }
    const int index = static_cast<int>(vertices_.size());
    vertices_.push_back(record);
    // The new index is the largest so far, which keeps every bucket in increasing order.
    bucket.push_back(index);
    return index;
}

void GeometryBuilder::addPolygon(std::span<const VertexRecord> corners) {
    // This also guarantees that triangleCount's size() - 2 never wraps below zero.
    if (corners.size() < 3) return;
    std::vector<int> indices;
    indices.reserve(corners.size());
    // Vertices are numbered in the given corner order before any reversal, so reversing only
    // changes the order in which a polygon lists them.
    for (const VertexRecord& corner : corners) indices.push_back(indexOf(corner));

    const Vec3& p0 = corners[0].position;
    const Vec3& p1 = corners[1].position;
    const Vec3& p2 = corners[2].position;
    const Vec3 a{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const Vec3 b{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
    // Only the first three corners decide the winding. With (0,0,0), (1,0,0) and (1,1,0), a =
    // (1,0,0), b = (1,1,0) and cross = (0,0,1).
    const Vec3 cross{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    const FloatVec3& n = corners[0].normal;
    // A negative dot product means the first normal points against the winding. A normal of
    // (0,0,-1) against cross (0,0,1) gives -1, so the polygon is reversed. Zero, for collinear
    // first corners or a zero normal, keeps the order.
    if (cross.x * n.x + cross.y * n.y + cross.z * n.z < 0.0) {
        std::reverse(indices.begin(), indices.end());
    }
    polygons_.push_back(std::move(indices));
}

std::size_t GeometryBuilder::triangleCount() const {
    std::size_t count = 0;
    // A polygon of n corners gives n - 2 fan triangles, so a quad gives 2.
    for (const std::vector<int>& polygon : polygons_) count += polygon.size() - 2;
    return count;
}

namespace {

// A list property whose items are on their own lines: "<prefix>" alone, then one line per item
// joined by ",", the last closed by ";". An empty list is closed by ";" on a line of its own in
// column 0.
template <typename WriteItem>
void writeListProperty(TolvaText& text, const char* prefix, std::size_t count,
                       WriteItem writeItem) {
    text.line(prefix);
    if (count == 0) {
        // stream() writes without the indentation that begin() adds, which puts the ';' in column
        // 0.
        text.stream() << ';';
        text.end();
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::ostream& out = text.begin();
        writeItem(out, i);
        // Every item but the last ends in ','; the last ends in ';'. With three items this gives
        // ',', ',' and ';'.
        out << (i + 1 < count ? ',' : ';');
        text.end();
    }
}

const char* channelType(TextureChannel channel) {
    switch (channel) {
        case TextureChannel::kDiffuse: return "diffuse";
        case TextureChannel::kSpecular: return "specular";
        case TextureChannel::kTransparency: return "transparency";
        // An energy texture gets no type line, so its Texture block holds only its file.
        case TextureChannel::kEnergy: return nullptr;
    }
    return nullptr;
}

}  // namespace

// Writes one complete Geometry block at the current depth of text, with the builder's vertices and
// polygons as they stand. Any enclosing block is opened and closed by the caller.
void writeGeometry(TolvaText& text, const GeometryBlock& block, const GeometryBuilder& geometry) {
    const Material& m = block.material;
    text.openBlock("Geometry");
    text.begin() << "name = " << block.name << ';';
    text.end();
    // A survey shader wins over an energy shader, so setting both gives "hidden".
    const char* mode = block.surveyShader ? "hidden" : block.energyShader ? "static" : "dynamic";
    text.begin() << "shading_mode = " << mode << ';';
    text.end();
    text.begin() << "diffuse = " << m.diffuse[0] << ',' << m.diffuse[1] << ',' << m.diffuse[2]
                 << ';';
    text.end();
    text.begin() << "specular = " << m.specular[0] << ',' << m.specular[1] << ','
                 << m.specular[2] << ';';
    text.end();
    // An eccentricity of 0.25 is written as a glossiness of 0.75.
    text.begin() << "glossiness = " << 1.0 - m.eccentricity << ';';
    text.end();
    text.begin() << "transparency = " << m.transparency << ';';
    text.end();
    // Only a positive reflectivity writes the two environment lines; zero or a negative value
    // omits both.
    if (m.reflectivity > 0.0) {
        text.line("environment_mapping = true;");
        text.begin() << "envmap_parameters = " << m.reflectivity << ", dull;";
        text.end();
    }
    // An energy shader always writes false here, whatever castsShadows holds.
    text.begin() << "shadower = " << boolText(block.energyShader ? false : block.castsShadows)
                 << ';';
    text.end();
    text.begin() << "shadowee = " << boolText(block.receiveShadows) << ';';
    text.end();

    for (const TextureFile& texture : block.textures) {
        text.openBlock("Texture");
        if (const char* type = channelType(texture.channel)) {
            text.begin() << "type = " << type << ';';
            text.end();
        }
        text.begin() << "file = " << texture.file << ';';
        text.end();
        text.closeBlock();
    }

    const std::vector<VertexRecord>& vertices = geometry.vertices();
    text.openBlock("Vertices");
    // The count is of unique vertices, not of polygon corners.
    text.begin() << "number = " << vertices.size() << ';';
    text.end();
    writeListProperty(text, "position = ", vertices.size(), [&](std::ostream& out, std::size_t i) {
        const Vec3& p = vertices[i].position;
        out << p.x << ",\t" << p.y << ",\t" << p.z;
    });
    writeListProperty(text, "normal = ", vertices.size(), [&](std::ostream& out, std::size_t i) {
        const FloatVec3& n = vertices[i].normal;
        out << n.x << ",\t" << n.y << ",\t" << n.z;
    });
    // The number of UV lists is taken from the first vertex. No vertices means no texcoord lists,
    // and each channel k is written as a list of its own.
    const std::size_t channels = vertices.empty() ? 0 : vertices.front().uv.size();
    for (std::size_t k = 0; k < channels; ++k) {
        writeListProperty(text, "texcoord = 2 : ", vertices.size(),
                          [&](std::ostream& out, std::size_t i) {
                              // Every vertex of one block carries the same channels; a record
                              // without this one writes zeros rather than read past its list.
                              const std::vector<UvPair>& uv = vertices[i].uv;
                              const UvPair p = k < uv.size() ? uv[k] : UvPair{};
                              out << p.u << ",\t" << p.v;
                          });
    }
    text.closeBlock();

    const std::vector<std::vector<int>>& polygons = geometry.polygons();
    text.openBlock("Triangles");
    // This number counts triangles, while the index list below has one line per polygon.
    text.begin() << "number = " << geometry.triangleCount() << ';';
    text.end();
    writeListProperty(text, "index = ", polygons.size(), [&](std::ostream& out, std::size_t i) {
        const std::vector<int>& c = polygons[i];
        // Corners c0..c(n-1) give the triangles (c0, ct, ct+1) for t = 1..n-2. The quad 0,1,2,3
        // gives 0,1,2,0,2,3 on a single line.
        for (std::size_t t = 1; t + 1 < c.size(); ++t) {
            if (t > 1) out << ',';
            out << c[0] << ',' << c[t] << ',' << c[t + 1];
        }
    });
    text.closeBlock();

    // Closes the Geometry block opened at the start of this function.
    text.closeBlock();
}

}  // namespace kiv
