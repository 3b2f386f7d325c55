/*
 * Packs each surface's grid of sample points into one lightmap atlas, fills a float image from the
 * sample colours and maps the surfaces' lightmap coordinates into that atlas. sortAll or sortGroup
 * must run first: they rebuild scene.illuminance, whose placements createIlluminance and convertUv
 * then read. convertUv rewrites the coordinates in place, so each call rescales them again.
 * uvCount and copyUv use the same group and light-only filter, so copyUv's output holds the
 * surfaces uvCount counts, in surface order.
 */
#include "engine/illuminance_map.h"

#include <algorithm>
#include <vector>

#include "engine/scene.h"
#include "engine/solution.h"

namespace kiv {

// Smallest power of two not below n, e.g. 5 gives 8 and 8 stays 8; zero or negative gives 0.
int powerOfTwoCeil(long long n) {
    if (n <= 0) return 0;
    long long p = 1;
    while (p < n) p *= 2;
    return static_cast<int>(p);
}

namespace {

// Side of the smallest power-of-two square whose area covers total.
long long squareSide(long long total) {
    // E.g. total 50: 4 * 4 = 16 and 8 * 8 = 64, so the side is 8.
    if (total <= 0) return 0;
    long long p = 1;
    while (p * p < total) p *= 2;
    return p;
}

// A surface that only gives light (it emits and receives nothing, as a lamp's quad does) has
// nothing to show: its block would stay black. It takes no place in the atlas and has no
// texture coordinates.
bool lightOnly(KivScene& scene, int s) {
    return (scene.surfaces.records[s].getFlags() & kSurfaceNotCounted) != 0 &&
           surfaceEmits(scene, s);
}

// A null groupId packs every surface. The placements are keyed by block width.
void pack(KivScene& scene, const int* groupId) {
    IlluminanceMapSettings& m = scene.illuminance;
    m.reset();
    long long total = 0;
    const int n = scene.surfaces.records.instanceCount();
    for (int s = 0; s < n; ++s) {
        const KivParentSurface& surf = scene.surfaces.records[s];
        if (groupId != nullptr && surf.getGroupId() != *groupId) continue;
        if (lightOnly(scene, s)) continue;
        m.placements.emplace(surf.getWidth(), AtlasPlacement{s, 0, 0});
        total += static_cast<long long>(surf.getWidth()) * surf.getHeight();
    }
    // Blocks are stacked in columns no taller than side. A block that would pass it starts a new
    // column at the right edge of the block placed just before. E.g. side 8 with blocks 2x4, 2x4
    // and 4x4 in that order: (0,0), (0,4), then (2,0). The atlas is then 8 x 8, the powers of two
    // above extents 6 and 8.
    const long long side = squareSide(total);
    long long x = 0, y = 0, next = 0, maxY = 0;
    for (auto& [w, p] : m.placements) {
        const int h = scene.surfaces.records[p.surface].getHeight();
        // A block taller than side still goes at y = 0 of its own column. maxY then grows past
        // side.
        if (y + h > side) {
            x = next;
            y = 0;
        }
        p.x = static_cast<int>(x);
        p.y = static_cast<int>(y);
        y += h;
        next = x + w;
        maxY = std::max(maxY, y);
    }
    m.width = powerOfTwoCeil(next);
    m.height = powerOfTwoCeil(maxY);
}

bool inGroup(const KivParentSurface& s, const int* groupId) {
    return groupId == nullptr || s.getGroupId() == *groupId;
}

}  // namespace

void sortAll(KivScene& scene) { pack(scene, nullptr); }

// k is a position in the scene's group list, not a group id. Out of range returns false and leaves
// the atlas as it was.
bool sortGroup(KivScene& scene, int k) {
    int id = 0;
    if (!groupIdAt(scene, k, id)) return false;
    pack(scene, &id);
    return true;
}

void createIlluminance(KivScene& scene, float* buffer) {
    const IlluminanceMapSettings& m = scene.illuminance;
    // Each texel has m.components floats, but only the first three, r, g and b, are written. Any
    // further components keep what the buffer held.
    const int comps = std::min(m.components, 3);
    const int vertexCount = static_cast<int>(scene.vertices.direct.size());
    for (const auto& placement : m.placements) {
        const auto& p = placement.second;  // a plain reference: lambdas below capture it
        const KivParentSurface& s = scene.surfaces.records[p.surface];
        const int gw = s.getWidth(), gh = s.getHeight();
        const int first = s.getVertArrayIndex();
        // Surfaces whose sample points do not exist (yet) leave their block as it is.
        if (first < 0 || static_cast<long long>(first) + static_cast<long long>(gw) * gh > vertexCount)
            continue;
        // Blocks outside the map (a map size changed after sorting) are skipped too.
        if (p.x + gw > m.width || p.y + gh > m.height) continue;
        // Survey surfaces show their current colour, all others the light they received.
        const bool survey = (s.getFlags() & kSurfaceSurvey) != 0;
        auto texel = [&](int i, int j) {
            // Rows are flipped: the block's row 0 lands on image row m.height - 1 - p.y, so the
            // atlas origin is at the bottom of the buffer.
            return buffer + (static_cast<long long>(m.height - 1 - p.y - j) * m.width + p.x + i) *
                                m.components;
        };
        for (int j = 0; j < gh; ++j) {
            for (int i = 0; i < gw; ++i) {
                const KivVertex& v = scene.vertices.direct[static_cast<std::size_t>(first + j * gw + i)];
                const KivColor& c = survey ? v.current : v.received;
                const float vals[3] = {c.r, c.g, c.b};
                float* t = texel(i, j);
                for (int k = 0; k < comps; ++k) t[k] = vals[k];
            }
        }
        // A triangle on a 2 x 2 grid has no sample point in its fourth corner: extrapolate it
        // from its neighbours.
        if (s.getNverts() == 3 && gw == 2 && gh == 2) {
            const float* a = texel(1, 0);
            const float* b = texel(0, 1);
            const float* z = texel(0, 0);
            float* t = texel(1, 1);
            for (int k = 0; k < comps; ++k) {
                // Parallelogram rule: (1,1) = (1,0) + (0,1) - (0,0). E.g. 0.2 + 0.3 - 0.6 = -0.1,
                // which becomes 0.25 on a non-survey surface.
                float v = a[k] + b[k] - z[k];
                if (!survey && v < 0.0f) v = (a[k] + b[k]) / 2.0f;
                t[k] = v;
            }
        }
    }
}

void convertUv(KivScene& scene, const int* groupId) {
    const IlluminanceMapSettings& m = scene.illuminance;
    const float W = static_cast<float>(m.width), H = static_cast<float>(m.height);
    for (const auto& [w, p] : m.placements) {
        KivParentSurface& s = scene.surfaces.records[p.surface];
        if (!inGroup(s, groupId)) continue;
        KivUvw* uv = s.getLightmapUvw();
        const int n = s.getNverts() == 3 ? 3 : 4;
        for (int k = 0; k < n; ++k) {
            // Scales the surface's own coordinates by block size over atlas size, then shifts by
            // the block's offset. E.g. width 4 at x 2 in an 8-wide atlas: u = 1 becomes 0.75.
            uv[k].u = uv[k].u * static_cast<float>(s.getWidth()) / W + static_cast<float>(p.x) / W;
            uv[k].v = uv[k].v * static_cast<float>(s.getHeight()) / H + static_cast<float>(p.y) / H;
        }
        // Triangles repeat their third coordinate in the fourth slot.
        if (s.getNverts() == 3) uv[3] = uv[2];
    }
}

int uvCount(KivScene& scene, const int* groupId) {
    int n = 0;
    const int count = scene.surfaces.records.instanceCount();
    for (int i = 0; i < count; ++i) {
        const KivParentSurface& s = scene.surfaces.records[i];
        if (inGroup(s, groupId) && !lightOnly(scene, i)) n += s.getNverts();
    }
    return n;
}

// out must have room for the count uvCount gives for the same groupId.
void copyUv(KivScene& scene, const int* groupId, KivUvw* out) {
    const int count = scene.surfaces.records.instanceCount();
    for (int i = 0; i < count; ++i) {
        KivParentSurface& s = scene.surfaces.records[i];
        if (!inGroup(s, groupId) || lightOnly(scene, i)) continue;
        const KivUvw* uv = s.getLightmapUvw();
        const int n = std::clamp(s.getNverts(), 0, 4);
        for (int k = 0; k < n; ++k) {
            out->u = uv[k].u;
            out->v = uv[k].v;
            ++out;
        }
    }
}

}  // namespace kiv

namespace kiv {
// Fails and leaves id untouched when k is outside the group list.
bool groupIdAt(KivScene& scene, int k, int& id) {
    const std::vector<int>& groups = scene.surfaces.groups;
    if (k < 0 || k >= static_cast<int>(groups.size())) return false;
    id = groups[static_cast<std::size_t>(k)];
    return true;
}
}  // namespace kiv
