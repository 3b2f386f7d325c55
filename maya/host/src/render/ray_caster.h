#pragma once
// First-hit ray casting over triangle meshes, on the Embree kernels. Each mesh is added with an
// id of the caller's choosing; a query returns the id, the triangle and the barycentric
// coordinates of the nearest hit. The scene is built on the first query after a change.
#include <cstdint>
#include <memory>
#include <vector>

namespace kivhost::render {

struct RayHit {
    bool hit = false;
    float t = 0.0f;
    unsigned id = 0;        // the id the mesh was added with
    unsigned triangle = 0;  // index of the triangle within the mesh
    float u = 0.0f, v = 0.0f;  // barycentric: point = (1-u-v) a + u b + v c
};

class RayCaster {
  public:
    RayCaster();
    ~RayCaster();
    RayCaster(const RayCaster&) = delete;
    RayCaster& operator=(const RayCaster&) = delete;

    // Adds a mesh: xyz holds three floats per vertex, triangles three vertex indices each.
    // Triangles with an index out of range are dropped; a mesh with no triangles adds nothing.
    void addMesh(unsigned id, const std::vector<float>& xyz, const std::vector<std::uint32_t>& triangles);
    void clear();
    bool empty() const;

    // Nearest hit along origin + t * direction with tNear < t < tFar. Rays with a zero or
    // non-finite direction or origin hit nothing.
    RayHit firstHit(const float origin[3], const float direction[3], float tNear, float tFar) const;
    // Whether anything lies along the ray between tNear and tFar.
    bool occluded(const float origin[3], const float direction[3], float tNear, float tFar) const;

  private:
    void commitIfNeeded() const;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kivhost::render
