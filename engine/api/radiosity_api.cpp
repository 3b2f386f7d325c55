/*
 * Maps the radiosity entry points onto the current scene. Solution steps go through a
 * SolutionDriver built on scene() for each call, while plain values and callbacks are read and
 * written directly on the scene or its SolutionState. The thread count and peer group go through
 * kiv functions that take no scene. Each callback setter stores the function together with its
 * user data pointer, so the data handed back with a callback is the data installed with it.
 */
#include "engine/api/radiosity_api.h"

#include <cstring>

#include "engine/peer_group.h"
#include "engine/scene.h"
#include "engine/solution.h"
#include "engine/worker_pool.h"

using kiv::scene;

namespace {
// Returned by value and built anew on every call, so a driver lives only for the one call that
// uses it and always binds to the scene current at that moment.
kiv::SolutionDriver driver() { return kiv::SolutionDriver(scene()); }
kiv::SolutionState& state() { return scene().solution; }
}  // namespace

void KivRadiosity_Initialize() { driver().initialize(); }
void KivRadiosity_DoSolution() { driver().doSolution(); }
void KivRadiosity_End() { driver().end(); }
void KivRadiosity_SetCurrentDir(char* dir) { driver().setCurrentDir(dir); }
char* KivRadiosity_GetCurrentDir() { return scene().currentDir; }
// The char is cast to unsigned char, so a mode above 127 is stored as its byte value rather than
// as a negative number; the getter casts it back to char.
void KivRadiosity_SetCurrentMode(char mode) {
    scene().currentMode = static_cast<unsigned char>(mode);
}
char KivRadiosity_GetCurrentMode() { return static_cast<char>(scene().currentMode); }
void KivRadiosity_SetInitialTotalEnergy() { driver().setInitialTotalEnergy(); }
float KivRadiosity_GetInitialTotalEnergy() { return state().initialTotalEnergy; }
void KivRadiosity_SetCurrentTotalEnergy() { driver().setCurrentTotalEnergy(); }
float KivRadiosity_GetCurrentTotalEnergy() { return state().currentTotalEnergy; }
void KivRadiosity_SetIterationCount(int n) { state().iterationCount = n; }
int KivRadiosity_GetIterationCount() { return state().iterationCount; }
float KivRadiosity_GetProgress() { return state().progress; }
int KivRadiosity_GetEmitterCount() {
    // The size of the list of emitting surfaces, narrowed to int.
    return static_cast<int>(kiv::emittingSurfaces(scene()).size());
}
void KivRadiosity_SetThreadCount(int n) { kiv::setSolverThreadCount(n); }
int KivRadiosity_GetThreadCount() { return kiv::solverThreadCount(); }
void KivRadiosity_SetPeerGroup(const KivPeerGroup* group) { kiv::setPeerGroup(group); }
void KivRadiosity_SetFormFactorMode(int mode) {
    // Only 0 and 1 are accepted; any other value, for example 2, is ignored and leaves the
    // previous mode in place.
    if (mode == 0 || mode == 1) scene().formFactorMode = mode;
}
int KivRadiosity_GetFormFactorMode() { return scene().formFactorMode; }
void KivRadiosity_SetDoSolutionCount(int n) { state().solutionCount = n; }
int KivRadiosity_GetDoSolutionCount() { return state().solutionCount; }
char* KivRadiosity_GetStatus() { return state().status; }

void KivRadiosity_GetStatus(char* dst) {
    // strcpy copies the whole status string and its terminator, so dst must have room for both; a
    // null dst does nothing.
    if (dst != nullptr) std::strcpy(dst, state().status);
}

void KivRadiosity_SetCallBack_Quit(KivQuitCallback fn, void* data) {
    state().quit = fn;
    state().quitData = data;
}

void KivRadiosity_SetCallBack_Iteration(KivIterationCallback fn, void* data) {
    state().iteration = fn;
    state().iterationData = data;
}

void KivRadiosity_SetCallBack_End(KivEndCallback fn, void* data) {
    state().end = fn;
    state().endData = data;
}

void KivRadiosity_SetCallBack_SurfaceIteration(KivSurfaceIterationCallback fn, void* data) {
    state().surfaceIteration = fn;
    state().surfaceIterationData = data;
}

void KivRadiosity_SetCallBack_PassProgress(KivPassProgressCallback fn, void* data) {
    state().passProgress = fn;
    state().passProgressData = data;
}
