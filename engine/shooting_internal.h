#pragma once
// Helpers shared by the shooting files: sample-point grids of surfaces and the neighbour rule
// of the update passes.
#include <cstddef>

#include "engine/kiv_types.h"
#include "engine/parent_surface.h"

namespace kiv::shooting_detail {

// A surface's sample-point grid within a vertex array of n points; false when the surface's
// fields do not describe a grid inside the array (then the surface is left alone).
struct Grid {
    int first = 0, count = 0, width = 0, height = 0;
};

inline bool validGrid(const Grid& g, std::size_t n) {
    return g.first >= 0 && g.count >= 0 && g.width >= 0 && g.height >= 0 &&
           static_cast<long long>(g.width) * g.height == g.count &&
           static_cast<unsigned long long>(g.first) + static_cast<unsigned long long>(g.count) <= n;
}

inline bool directGrid(const KivParentSurface& f, std::size_t n, Grid& g) {
    g = {f.vertArrayIndex, f.vertTotalCount, f.width, f.height};
    return validGrid(g, n);
}

inline bool indirectGrid(const KivParentSurface& f, std::size_t n, Grid& g) {
    g = {f.indirectVertArrayIndex, f.indirectVertTotalCount, f.widthIndirect, f.heightIndirect};
    return validGrid(g, n);
}

inline bool hasEnergy(const KivColor& c) {
    return c.r >= kKivEnergyEpsilon || c.g >= kKivEnergyEpsilon || c.b >= kKivEnergyEpsilon;
}

inline float closeLength(float a, float b) { return 3.0f * (a > b ? a : b); }

// The neighbour rule for the outside point (i, j) of a w x h grid: it receives when an edge
// neighbour is lit, or, when no edge neighbour is inside at all, when a diagonal one is lit.
// litAt(k) and insideAt(k) take the grid offset of a point.
template <class Lit, class Inside>
bool neighbourReceives(int i, int j, int w, int h, Lit litAt, Inside insideAt) {
    bool anyValid = false;
    const int edge[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
    for (const auto& e : edge) {
        if (e[0] < 0 || e[0] >= w || e[1] < 0 || e[1] >= h) continue;
        const int k = e[0] + e[1] * w;
        if (litAt(k)) return true;
        if (insideAt(k)) anyValid = true;
    }
    if (anyValid) return false;
    const int diag[4][2] = {{i - 1, j - 1}, {i - 1, j + 1}, {i + 1, j - 1}, {i + 1, j + 1}};
    for (const auto& d : diag) {
        if (d[0] < 0 || d[0] >= w || d[1] < 0 || d[1] >= h) continue;
        if (litAt(d[0] + d[1] * w)) return true;
    }
    return false;
}

}  // namespace kiv::shooting_detail
