#pragma once
// The "Geometry" block of a tolva file: one shading group of one mesh with its material,
// texture files, unique vertices and fan-triangulated polygons.
#include <cstddef>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "maya/exporter/tolva_writer.h"

namespace kiv {

struct FloatVec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const FloatVec3&) const = default;
};

struct UvPair {
    float u = 0.0f;
    float v = 0.0f;
    bool operator==(const UvPair&) const = default;
};

// One polygon corner: object-space position and normal, and one (u, v) pair per filled texture
// channel, in channel order.
struct VertexRecord {
    Vec3 position;
    FloatVec3 normal;
    std::vector<UvPair> uv;
    bool operator==(const VertexRecord&) const = default;
};

// Collects the polygons of one shading group: shares equal corners as one vertex (numbered by
// first appearance) and orders each polygon's corners so that its first normal lies on the
// side of (p1 - p0) x (p2 - p0).
class GeometryBuilder {
  public:
    // Adds one polygon; polygons with fewer than three corners have no triangles and are
    // left out.
    void addPolygon(std::span<const VertexRecord> corners);

    const std::vector<VertexRecord>& vertices() const { return vertices_; }
    const std::vector<std::vector<int>>& polygons() const { return polygons_; }
    std::size_t triangleCount() const;

  private:
    int indexOf(const VertexRecord& record);

    std::vector<VertexRecord> vertices_;
    std::vector<std::vector<int>> polygons_;
    // Vertices by hash of their values; each bucket lists indices in increasing order, so the
    // first equal one in a bucket is the first equal one in the whole list.
    std::unordered_map<std::size_t, std::vector<int>> buckets_;
};

struct Material {
    float diffuse[3] = {1.0f, 1.0f, 1.0f};
    float specular[3] = {0.0f, 0.0f, 0.0f};
    double transparency = 0.0;
    double reflectivity = 0.0;
    double eccentricity = 0.0;
};

// The four texture channels in the order they are written and their UVs are stored.
enum class TextureChannel { kDiffuse = 0, kSpecular = 1, kTransparency = 2, kEnergy = 3 };
inline constexpr int kTextureChannelCount = 4;

struct TextureFile {
    TextureChannel channel = TextureChannel::kDiffuse;
    std::string file;  // file name without directory, as written
};

struct GeometryBlock {
    std::string name;  // the shading group
    bool energyShader = false;
    bool surveyShader = false;
    Material material;
    bool castsShadows = true;
    bool receiveShadows = true;
    std::vector<TextureFile> textures;  // in channel order
};

void writeGeometry(TolvaText& text, const GeometryBlock& block, const GeometryBuilder& geometry);

}  // namespace kiv
