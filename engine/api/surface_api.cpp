/*
 * Exposes the scene's surface registry through flat functions: registry-wide settings, creating
 * surfaces from vertex arrays, output, teardown, and per-surface getters and setters addressed by
 * index. Each per-index function looks up the record through SurfaceRegistry::at. When that lookup
 * gives null, setters do nothing and getters return a fixed fallback (0, -1, null or a
 * default-constructed value). The creation overloads differ in where the sampling spacing comes
 * from: resolveSpacing against the scene's surface environment, the caller's values passed as
 * given, or the environment's values as they stand. Paths that discard or reset records release
 * the lightmap buffers those records own first.
 */
#include "engine/api/surface_api.h"

#include "engine/scene.h"

namespace {
// Resolved on every call, so each entry point acts on whichever scene is current at that moment.
kiv::SurfaceRegistry& surfaces() { return kiv::scene().surfaces; }
// Null when at finds no record for i; every per-index function below checks for this before
// touching the record.
KivParentSurface* surfaceAt(int i) { return surfaces().at(i); }
using kiv::SurfaceRegistry;
}  // namespace

void KivSurface_InitializeStack() { surfaces().initializeStack(); }
// Emptying the registry also releases the lightmap buffers the surfaces own (none while a
// shared image is set).
void KivSurface_Initialize() {
    KivScene& s = kiv::scene();
    // Both lightmap kinds are ended before initialize runs, while the records that hold the
    // buffers still exist.
    kiv::endLightmaps(s);
    kiv::endIndirectLightmaps(s);
    s.surfaces.initialize();
}
// These act on the registry itself, not on an indexed record, so they take no surface index.
void KivSurface_SetAttributeName(const char* name) { surfaces().setAttributeName(name); }
void KivSurface_SetMapWrapU(int mode) { surfaces().setMapWrapU(mode); }
void KivSurface_SetMapWrapV(int mode) { surfaces().setMapWrapV(mode); }
void KivSurface_SetMapWrapW(int mode) { surfaces().setMapWrapW(mode); }
void KivSurface_SetFlags(int flags) { surfaces().setFlags(flags); }
void KivSurface_SetGroupId(int id) { surfaces().setGroupId(id); }
void KivSurface_SetCheckOnOnePlane(KivLong check) { surfaces().setCheckOnOnePlane(check); }
// Calls the same registry setter as KivSurface_SetCheckOnOnePlane, so the two functions have the
// same effect.
void KivSurface_SetCheckVertexOnOnePlane(KivLong check) { surfaces().setCheckOnOnePlane(check); }

int KivSurface_Instanciate(int nverts, const KivPoint* p, const KivVector* n, const KivUvw* uv,
                           float interval, int multiple) {
    // The environment is captured once and used for both resolveSpacing and instanciate, so both
    // see the same scene settings.
    const kiv::SurfaceEnvironment env = kiv::surfaceEnvironment(kiv::scene());
    return surfaces().instanciate(env, nverts, p, n, uv,
                                  SurfaceRegistry::resolveSpacing(env, interval, multiple));
}

// Like the six-argument form, but the caller also gives the indirect grid's interval and multiple,
// and they are resolved together with the direct ones.
int KivSurface_Instanciate(int nverts, const KivPoint* p, const KivVector* n, const KivUvw* uv,
                           float interval, int multiple, float intervalIndirect,
                           int multipleIndirect) {
    const kiv::SurfaceEnvironment env = kiv::surfaceEnvironment(kiv::scene());
    return surfaces().instanciate(env, nverts, p, n, uv,
                                  SurfaceRegistry::resolveSpacing(
                                      env, interval, multiple, intervalIndirect, multipleIndirect));
}

// Same spacing resolution as Instanciate, but the record is built through instanciateDouble.
int KivSurface_InstanciateDouble(int nverts, const KivPoint* p, const KivVector* n,
                                 const KivUvw* uv, float interval, int multiple) {
    const kiv::SurfaceEnvironment env = kiv::surfaceEnvironment(kiv::scene());
    return surfaces().instanciateDouble(env, nverts, p, n, uv,
                                        SurfaceRegistry::resolveSpacing(env, interval, multiple));
}

int KivSurface_InstanciateDouble(int nverts, const KivPoint* p, const KivVector* n,
                                 const KivUvw* uv, float interval, int multiple,
                                 float intervalIndirect, int multipleIndirect) {
    const kiv::SurfaceEnvironment env = kiv::surfaceEnvironment(kiv::scene());
    return surfaces().instanciateDouble(
        env, nverts, p, n, uv,
        SurfaceRegistry::resolveSpacing(env, interval, multiple, intervalIndirect,
                                        multipleIndirect));
}

// Bypasses the scene environment: the caller's interval and multiple are passed unresolved, and
// flags and diffuse colour go straight to instanciateDirect.
int KivSurface_Instanciate(int nverts, const KivPoint* p, const KivVector* n, const KivUvw* uv,
                           float interval, int multiple, int flags, KivColor diffuse) {
    // The indirect grid keeps a fresh surface's own spacing.
    const KivParentSurface fresh;
    return surfaces().instanciateDirect(
        nverts, p, n, uv,
        {interval, multiple, fresh.intervalIndirect, fresh.intervalMultipleIndirect}, flags,
        diffuse);
}

int KivSurface_Instanciate(int nverts, const KivPoint* p, const KivVector* n, const KivUvw* uv,
                           float interval, int multiple, float intervalIndirect,
                           int multipleIndirect, int flags, KivColor diffuse) {
    // All four spacing values are passed unresolved, in the order interval, multiple, indirect
    // interval, indirect multiple.
    return surfaces().instanciateDirect(
        nverts, p, n, uv, {interval, multiple, intervalIndirect, multipleIndirect}, flags, diffuse);
}

int KivSurface_Instanciate(int nverts, const KivPoint* p, const KivVector* n, const KivUvw* uv,
                           int flags, KivColor diffuse) {
    // Here only the flags and colour come from the caller; all four spacing values are taken
    // verbatim from the scene's surface environment.
    const kiv::SurfaceEnvironment env = kiv::surfaceEnvironment(kiv::scene());
    return surfaces().instanciateDirect(
        nverts, p, n, uv,
        {env.interval, env.intervalMultiple, env.intervalIndirect, env.intervalMultipleIndirect},
        flags, diffuse);
}

void KivSurface_Append(KivParentSurface surface) { surfaces().append(surface); }
int KivSurface_GetInstanceCount() { return surfaces().instanceCount(); }
int KivSurface_GetInstanceCount2() { return surfaces().instanceCount2(); }
int KivSurface_EndInstance() { return surfaces().records.endInstance(); }
KivParentSurface* KivSurface_GetReference(int i) { return surfaces().records.getReference(i); }
KivParentSurface* KivSurface_GetPointer() { return surfaces().records.getPointer(); }
KivParentSurface* KivSurface_GetPointer(int i) { return surfaces().records.getPointer(i); }

// outputRecords gets endedCount as the number of records available, together with the requested
// from and to range. The lambda writes the one record at index i to the open file.
KivLong KivSurface_Output(int from, int to, const char* path) {
    kiv::SurfaceRegistry& r = surfaces();
    return kiv::outputRecords(r.records.endedCount(), from, to, path,
                              [&r](std::FILE* f, int i) { r.records[i].output(f); });
}

// With no current scene, the pointer is null and the overload below returns 0.
KivLong KivSurface_End() { return KivSurface_End(kiv::currentScenePointer()); }

KivLong KivSurface_End(void* scene) {
    if (scene == nullptr) return 0;
    KivScene& s = *static_cast<KivScene*>(scene);
    // The lightmaps are ended before the registry, while the surfaces that own the buffers still
    // exist; the function returns 1 after both steps.
    kiv::endLightmaps(s);
    kiv::endIndirectLightmaps(s);
    s.surfaces.end();
    return 1;
}

KivLong KivSurface_Delete(int) { return 0; }
int KivSurface_GetGroupCount() { return surfaces().groupCount(); }

// Does nothing for an index with no record.
void KivSurface_InitializeWithIndex(int i) {
    if (KivParentSurface* s = surfaceAt(i)) {
        // The reset record forgets its lightmaps: the buffers it owns are released first.
        KivScene& scene = kiv::scene();
        kiv::releaseLightmap(scene.surfaces, scene.lightmaps, kiv::LightmapKind::Direct, i);
        kiv::releaseLightmap(scene.surfaces, scene.indirectLightmaps, kiv::LightmapKind::Indirect,
                             i);
        s->init();
        // The generation is incremented only when a record was actually reset; an unknown index
        // leaves it unchanged.
        ++surfaces().generation;
    }
}

void KivSurface_DoSet(int i) {
    if (KivParentSurface* s = surfaceAt(i)) s->doSet();
}

void KivSurface_SetInterval(int i, float value) {
    if (KivParentSurface* s = surfaceAt(i)) s->setInterval(value);
}

float KivSurface_GetInterval(int i) {
    KivParentSurface* s = surfaceAt(i);
    // Getters return a neutral value instead of failing, here 0.0f, so a caller cannot tell a
    // missing surface from one whose interval is zero.
    return s != nullptr ? s->getInterval() : 0.0f;
}

void KivSurface_SetIntervalMultiple(int i, int value) {
    if (KivParentSurface* s = surfaceAt(i)) s->setIntervalMultiple(value);
}

int KivSurface_GetIntervalMultiple(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getIntervalMultiple() : 0;
}

void KivSurface_SetIntervalIndirect(int i, float value) {
    if (KivParentSurface* s = surfaceAt(i)) s->setIntervalIndirect(value);
}

float KivSurface_GetIntervalIndirect(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getIntervalIndirect() : 0.0f;
}

void KivSurface_SetIntervalMultipleIndirect(int i, int value) {
    if (KivParentSurface* s = surfaceAt(i)) s->setIntervalMultipleIndirect(value);
}

int KivSurface_GetIntervalMultipleIndirect(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getIntervalMultipleIndirect() : 0;
}

void KivSurface_SetAttributeIndex(int i, int value) {
    if (KivParentSurface* s = surfaceAt(i)) s->setAttrIndex(value);
}

int KivSurface_GetAttributeIndex(int i) {
    KivParentSurface* s = surfaceAt(i);
    // Unlike the other getters, an unknown index gives -1, which cannot be confused with attribute
    // index 0.
    return s != nullptr ? s->getAttrIndex() : -1;
}

void KivSurface_SetFlags(int i, int value) {
    if (KivParentSurface* s = surfaceAt(i)) s->setFlags(value);
}

int KivSurface_GetFlags(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getFlags() : 0;
}

void KivSurface_SetGroupId(int i, int value) {
    if (KivParentSurface* s = surfaceAt(i)) s->setGroupId(value);
}

int KivSurface_GetGroupId(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getGroupId() : 0;
}

void KivSurface_SetNverts(int i, int value) {
    if (KivParentSurface* s = surfaceAt(i)) s->setNverts(value);
}

int KivSurface_GetNverts(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getNverts() : 0;
}

void KivSurface_SetPosition(int i, const KivPoint* value) {
    if (KivParentSurface* s = surfaceAt(i)) s->setPosition(value);
}

KivPoint* KivSurface_GetPosition(int i) {
    KivParentSurface* s = surfaceAt(i);
    // Null for an unknown index, so a caller must check the pointer before reading through it; the
    // same holds for the other pointer getters below.
    return s != nullptr ? s->getPosition() : nullptr;
}

void KivSurface_SetNormal(int i, const KivVector* value) {
    if (KivParentSurface* s = surfaceAt(i)) s->setNormal(value);
}

KivVector* KivSurface_GetNormal(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getNormal() : nullptr;
}

void KivSurface_SetUvw(int i, const KivUvw* value) {
    if (KivParentSurface* s = surfaceAt(i)) s->setUvw(value);
}

KivUvw* KivSurface_GetUvw(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getUvw() : nullptr;
}

void KivSurface_SetDiffuse(int i, KivColor value) {
    if (KivParentSurface* s = surfaceAt(i)) s->setDiffuse(value);
}

KivColor KivSurface_GetDiffuse(int i) {
    KivParentSurface* s = surfaceAt(i);
    // An unknown index gives a default-constructed colour.
    return s != nullptr ? s->getDiffuse() : KivColor();
}

// The buffer pointer is passed to the record as given; the wrapper itself neither copies nor frees
// anything.
void KivSurface_SetLightmap(int i, unsigned char* value) {
    if (KivParentSurface* s = surfaceAt(i)) s->setLightmap(value);
}

unsigned char* KivSurface_GetLightmap(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getLightmap() : nullptr;
}

void KivSurface_SetLightmapUvw(int i, const KivUvw* value) {
    if (KivParentSurface* s = surfaceAt(i)) s->setLightmapUvw(value);
}

KivUvw* KivSurface_GetLightmapUvw(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getLightmapUvw() : nullptr;
}

void KivSurface_SetUpdateLightmapFlag(int i, int value) {
    if (KivParentSurface* s = surfaceAt(i)) s->setUpdateLightmapFlag(value);
}

int KivSurface_GetUpdateLightmapFlag(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getUpdateLightmapFlag() : 0;
}

void KivSurface_SetLightmapIndirect(int i, unsigned char* value) {
    if (KivParentSurface* s = surfaceAt(i)) s->setLightmapIndirect(value);
}

unsigned char* KivSurface_GetLightmapIndirect(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getLightmapIndirect() : nullptr;
}

void KivSurface_SetLightmapUvwIndirect(int i, const KivUvw* value) {
    if (KivParentSurface* s = surfaceAt(i)) s->setLightmapUvwIndirect(value);
}

KivUvw* KivSurface_GetLightmapUvwIndirect(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getLightmapUvwIndirect() : nullptr;
}

void KivSurface_SetUpdateLightmapIndirectFlag(int i, int value) {
    if (KivParentSurface* s = surfaceAt(i)) s->setUpdateLightmapIndirectFlag(value);
}

int KivSurface_GetUpdateLightmapIndirectFlag(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getUpdateLightmapIndirectFlag() : 0;
}

// The grid sizes and spacings follow the same pattern, 0 or 0.0f for an unknown index, with
// separate indirect-grid versions below.
int KivSurface_GetWidth(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getWidth() : 0;
}

int KivSurface_GetHeight(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getHeight() : 0;
}

float KivSurface_GetWInterval(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getWInterval() : 0.0f;
}

float KivSurface_GetHInterval(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getHInterval() : 0.0f;
}

int KivSurface_GetWidthIndirect(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getWidthIndirect() : 0;
}

int KivSurface_GetHeightIndirect(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getHeightIndirect() : 0;
}

float KivSurface_GetWIntervalIndirect(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getWIntervalIndirect() : 0.0f;
}

float KivSurface_GetHIntervalIndirect(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getHIntervalIndirect() : 0.0f;
}

float KivSurface_GetArea(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getArea() : 0.0f;
}

KivPoint* KivSurface_GetOuterSquarePos(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getOuterSquarePos() : nullptr;
}

KivVector KivSurface_GetPlaneNormal(int i) {
    KivParentSurface* s = surfaceAt(i);
    // An unknown index gives a default-constructed vector.
    return s != nullptr ? s->getPlaneNormal() : KivVector();
}

float KivSurface_GetPlaneHeight(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getPlaneHeight() : 0.0f;
}

// The array index is the first slot of this surface's points and the total count is how many slots
// follow. An unknown index gives 0 for both, so a loop from the array index over the total count
// runs no times.
int KivSurface_GetVertTotalCount(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getVertTotalCount() : 0;
}

int KivSurface_GetVertArrayIndex(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getVertArrayIndex() : 0;
}

int KivSurface_GetVertInnerCount(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getVertInnerCount() : 0;
}

// The same three values for the indirect grid, with the same 0 fallback.
int KivSurface_GetIndirectVertTotalCount(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getIndirectVertTotalCount() : 0;
}

int KivSurface_GetIndirectVertArrayIndex(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getIndirectVertArrayIndex() : 0;
}

int KivSurface_GetIndirectVertInnerCount(int i) {
    KivParentSurface* s = surfaceAt(i);
    return s != nullptr ? s->getIndirectVertInnerCount() : 0;
}
