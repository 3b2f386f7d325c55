#pragma once
// Small meshes for scenes built through the scene interface in tests.
#include "core/scene.h"

namespace kivhost::testing {

// An axis-aligned box between two corners, six outward quads.
inline MeshData box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    MeshData m;
    m.points = {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1},
                {x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}};
    m.faceCounts = {4, 4, 4, 4, 4, 4};
    m.faceVertices = {0, 1, 2, 3, 4, 7, 6, 5, 0, 4, 5, 1, 1, 5, 6, 2, 2, 6, 7, 3, 3, 7, 4, 0};
    return m;
}

// A square of side 2 * half in the XZ plane at y = 0, facing +Y.
inline MeshData quad(double half)
{
    MeshData m;
    m.points = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
    m.faceCounts = {4};
    m.faceVertices = {0, 3, 2, 1};
    return m;
}

}  // namespace kivhost::testing
