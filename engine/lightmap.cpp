/*
 * Manages the per-surface lightmap buffers, direct or indirect as chosen by LightmapKind. gridOf,
 * bufferOf and create pick the matching grid, pointer and allocator for that kind. With no shared
 * buffer in the settings, each surface owns an allocated buffer that the release functions free.
 * With a shared buffer, placeLightmapRegion points each surface at a region inside it, and release
 * frees nothing. Allocation is bounded by kKivMaxSceneLightmapTexels, counting only grids gridFits
 * accepts. Because copied records can name the same buffer, releases check for sharing so that no
 * buffer is deleted twice.
 */
#include "engine/lightmap.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "engine/lightmap_jpeg.h"
#include "engine/scene.h"
#include "engine/surface_registry.h"

namespace kiv {

namespace {

struct Grid {
    int width;
    int height;
};

Grid gridOf(const KivParentSurface& s, LightmapKind kind) {
    return kind == LightmapKind::Direct ? Grid{s.width, s.height}
                                        : Grid{s.widthIndirect, s.heightIndirect};
}

// Returns a reference so callers can reset the surface's pointer in place.
unsigned char*& bufferOf(KivParentSurface& s, LightmapKind kind) {
    return kind == LightmapKind::Direct ? s.lightmap : s.lightmapIndirect;
}

// Allocation happens through the surface's own methods. Callers catch std::bad_alloc from it.
void create(KivParentSurface& s, LightmapKind kind, int components) {
    if (kind == LightmapKind::Direct)
        s.createLightmap(components);
    else
        s.createLightmapIndirect(components);
}

// Bytes per texel, from 1 to 4.
bool validComponents(int c) { return c >= 1 && c <= 4; }

}  // namespace

// The sum uses long long so that many large grids cannot overflow an int.
long long lightmapTexelCount(const SurfaceRegistry& surfaces, LightmapKind kind) {
    long long total = 0;
    for (const KivParentSurface& s : surfaces.records) {
        const Grid g = gridOf(s, kind);
        if (gridFits(g.width, g.height)) total += static_cast<long long>(g.width) * g.height;
    }
    return total;
}

bool instanciateAllLightmaps(SurfaceRegistry& surfaces, const LightmapSettings& settings,
                             LightmapKind kind) {
    releaseLightmaps(surfaces, settings, kind);
    // releaseLightmaps returns early in shared mode, so this loop is what drops region pointers
    // there.
    for (KivParentSurface& s : surfaces.records) bufferOf(s, kind) = nullptr;
    // The budget is checked before anything is allocated, so an over-budget scene ends with no
    // lightmaps at all.
    if (lightmapTexelCount(surfaces, kind) > kKivMaxSceneLightmapTexels) return false;
    try {
        for (KivParentSurface& s : surfaces.records) create(s, kind, settings.components);
    } catch (const std::bad_alloc&) {
        // Frees the buffers created before the failure, leaving every surface without one.
        releaseLightmaps(surfaces, settings, kind);
        for (KivParentSurface& s : surfaces.records) bufferOf(s, kind) = nullptr;
        return false;
    }
    return true;
}

void releaseLightmap(SurfaceRegistry& surfaces, const LightmapSettings& settings,
                     LightmapKind kind, int i) {
    KivParentSurface* s = surfaces.at(i);
    if (s == nullptr) return;
    unsigned char*& own = bufferOf(*s, kind);
    // A buffer is deleted only if this surface is its sole user. If an Append copy names it too,
    // users is 2 and only this pointer is cleared.
    if (settings.shared == nullptr && own != nullptr) {
        // Released only when no other surface (a copied record) names the same buffer.
        int users = 0;
        for (KivParentSurface& other : surfaces.records)
            if (bufferOf(other, kind) == own) ++users;
        if (users == 1) delete[] own;
    }
    own = nullptr;
}

bool instanciateLightmap(SurfaceRegistry& surfaces, const LightmapSettings& settings,
                         LightmapKind kind, int i) {
    KivParentSurface* s = surfaces.at(i);
    if (s == nullptr) return false;
    releaseLightmap(surfaces, settings, kind, i);
    unsigned char*& own = bufferOf(*s, kind);
    // The budget counts the lightmaps the other surfaces hold and this one's grid.
    long long held = 0;
    for (KivParentSurface& other : surfaces.records) {
        const Grid g = gridOf(other, kind);
        // This surface's pointer was just released to null, so its own grid is counted through the
        // address test.
        if ((&other == s || bufferOf(other, kind) != nullptr) && gridFits(g.width, g.height))
            held += static_cast<long long>(g.width) * g.height;
    }
    if (held > kKivMaxSceneLightmapTexels) return false;
    try {
        create(*s, kind, settings.components);
    } catch (const std::bad_alloc&) {
        // Resets the pointer after a failed allocation.
        own = nullptr;
        return false;
    }
    return true;
}

void instanciateLightmap(SurfaceRegistry& surfaces, LightmapKind kind, int i,
                         unsigned char* buffer) {
    // Installs the caller's buffer as is, with no budget check.
    if (KivParentSurface* s = surfaces.at(i)) bufferOf(*s, kind) = buffer;
}

KivLong placeLightmapRegion(SurfaceRegistry& surfaces, const LightmapSettings& settings,
                            LightmapKind kind, int i, int x, int y) {
    KivParentSurface* s = surfaces.at(i);
    if (s == nullptr || settings.shared == nullptr || !validComponents(settings.components))
        return 0;
    const Grid g = gridOf(*s, kind);
    if (x < 0 || y < 0 || !gridFits(g.width, g.height)) return 0;
    if (static_cast<long long>(x) + g.width > settings.sharedWidth) return 0;
    // A sharedHeight of 0 or less skips the bottom-edge check.
    if (settings.sharedHeight > 0 && static_cast<long long>(y) + g.height > settings.sharedHeight)
        return 0;
    // Region start in bytes is (x + y * sharedWidth) * components. For example, x = 10, y = 2,
    // width 256 and 3 components give (10 + 512) * 3 = 1566.
    bufferOf(*s, kind) = settings.shared + (static_cast<std::size_t>(x) +
                                            static_cast<std::size_t>(y) *
                                                static_cast<std::size_t>(settings.sharedWidth)) *
                                               static_cast<std::size_t>(settings.components);
    return 1;
}

KivLong outputLightmaps(SurfaceRegistry& surfaces, const LightmapSettings& settings,
                        LightmapKind kind, int from, int to, const char* basePath) {
    const std::string base = basePath != nullptr ? basePath : "";
    // The pair -1, -1 writes the whole shared buffer as one image, with sharedWidth as its row
    // length.
    if (from == -1 && to == -1) {
        if (settings.shared == nullptr || basePath == nullptr) return 0;
        const std::string path =
            base + (kind == LightmapKind::Direct ? "_ShareAll.jpg" : "_ShareIndirectAll.jpg");
        return writeLightmapJpeg(path, settings.shared, settings.sharedWidth, settings.sharedHeight,
                                 settings.components, settings.sharedWidth)
                   ? 1
                   : 0;
    }
    // The range must lie within existing records. Each surface goes to base_<index>.jpg.
    if (from < 0 || from > to || to > surfaces.instanceCount() - 1 || basePath == nullptr) return 0;
    KivLong result = 1;
    for (int i = from; i <= to; ++i) {
        KivParentSurface& s = surfaces.records[i];
        const Grid g = gridOf(s, kind);
        const unsigned char* buffer = bufferOf(s, kind);
        const std::string path = base + "_" + std::to_string(i) + ".jpg";
        if (buffer == nullptr || !gridFits(g.width, g.height) ||
            !writeLightmapJpeg(path, buffer, g.width, g.height, settings.components,
                               lightmapRowLength(settings, g.width)))
            result = 0;  // the others are still written
    }
    return result;
}

void releaseLightmaps(SurfaceRegistry& surfaces, const LightmapSettings& settings,
                      LightmapKind kind) {
    if (settings.shared != nullptr) return;
    // Copied records (Append) can name the same buffer: release each buffer once.
    std::vector<unsigned char*> owned;
    for (KivParentSurface& s : surfaces.records) {
        unsigned char*& b = bufferOf(s, kind);
        if (b != nullptr) owned.push_back(b);
        b = nullptr;
    }
    // Sorting and then removing duplicates leaves each distinct buffer once, so none is deleted
    // twice.
    std::sort(owned.begin(), owned.end());
    owned.erase(std::unique(owned.begin(), owned.end()), owned.end());
    for (unsigned char* b : owned) delete[] b;
}

void endLightmaps(KivScene& scene) {
    releaseLightmaps(scene.surfaces, scene.lightmaps, LightmapKind::Direct);
}

void endIndirectLightmaps(KivScene& scene) {
    releaseLightmaps(scene.surfaces, scene.indirectLightmaps, LightmapKind::Indirect);
}

}  // namespace kiv
