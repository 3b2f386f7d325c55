/*
 * Forwards the shooting entry points to the current scene. Stateful steps go through a Shooter
 * built on scene() for each call, the direct and indirect loops go through a SolutionDriver, and
 * simple settings go straight to the scene's shooting state. Both initialisation and ending clear
 * the solution's divergence record. The close-length threshold, like the intersection results, is
 * read from the calling thread's light-shot lane when there is one.
 */
#include "engine/api/shoot_api.h"

#include "engine/intersection.h"
#include "engine/scene.h"
#include "engine/shooting.h"
#include "engine/solution.h"

using kiv::scene;

namespace {
kiv::Shooter shooter() { return kiv::Shooter(scene()); }
}  // namespace

void KivShoot_Initialize() {
    KivScene& s = scene();
    kiv::Shooter(s).initialize();
    s.solution.divergence.clear();
}

KivLong KivShoot_End() { return KivShoot_End(&scene()); }

// Returns 0 for a null handle. Otherwise it treats the handle as a KivScene, clears its divergence
// record, ends its shooting state and returns 1.
KivLong KivShoot_End(void* handle) {
    if (handle == nullptr) return 0;
    KivScene& s = *static_cast<KivScene*>(handle);
    s.solution.divergence.clear();
    s.shooting.end();
    return 1;
}

void KivShoot_InitializeAcosTable() { scene().shooting.initializeAcosTable(); }
float KivShoot_InterpolateACOS(double x) {
    // The tables are the same in every scene; light classes may ask before any scene exists
    // (creating a light that is not registered yet), so a process-wide copy answers then.
    if (kiv::currentScenePointer() == nullptr) {
        // Built once on first use and kept for the rest of the process; it is consulted only while
        // no current scene exists.
        static kiv::ShootingState tables;
        return tables.interpolateAcos(x);
    }
    return scene().shooting.interpolateAcos(x);
}
void KivShoot_SetType(char type) { scene().shooting.shootType = type; }
char KivShoot_GetType() { return scene().shooting.shootType; }
void KivShoot_SetShooterType(char type) { scene().shooting.shooterType = type; }
char KivShoot_GetShooterType() { return scene().shooting.shooterType; }
void KivShoot_SetShooterIndex(int index) { scene().shooting.shooterIndex = index; }
int KivShoot_GetShooterIndex() { return scene().shooting.shooterIndex; }
float KivShoot_GetCloseLengthThreshold() {
    if (const kiv::LightShotLane* L = kiv::threadLightShotLane()) return L->closeLengthThreshold;
    return scene().shooting.closeLengthThreshold;
}
void KivShoot_SetShooterParam() { shooter().setShooterParam(); }

void KivShoot_SetShooterParamWithIndex(int index) {
    // The index is stored on the scene first, so this is the same as SetShooterIndex followed by
    // SetShooterParam.
    scene().shooting.shooterIndex = index;
    shooter().setShooterParam();
}

KivColor KivShoot_RadiosityToVertex(int point) { return shooter().radiosityToVertex(point); }
KivLong KivShoot_RadiosityToSurface(int surface) { return shooter().radiosityToSurface(surface); }
void KivShoot_Radiosity() { shooter().radiosity(); }
void KivShoot_DirectLightWithIndex(int index) { shooter().directLightWithIndex(index); }
void KivShoot_UpdateReceiveUnshot() { shooter().updateReceiveUnshot(); }
void KivShoot_OutputPrivate() { shooter().outputPrivate("vertPrivateOut.txt"); }
void KivShoot_DirectLight() { kiv::SolutionDriver(scene()).directLoop(); }
void KivShoot_IndirectLight() { kiv::SolutionDriver(scene()).indirectLoop(); }
