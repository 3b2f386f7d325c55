#pragma once
#include "engine/kiv_export.h"
#include "engine/kiv_types.h"

// Radiosity family: preparing and running a solution, its progress and callbacks.
using KivQuitCallback = KivLong (*)(void*);
using KivIterationCallback = void (*)(void*);
using KivEndCallback = void (*)(void*);
using KivSurfaceIterationCallback = KivLong (*)(void*);
// Called during the long passes that make no shots of their own (the environment passes) with
// the fraction of that pass done, 0..1, so that a caller can show that the work moves on.
using KivPassProgressCallback = void (*)(void*, float);

KIV_API void KivRadiosity_Initialize();
KIV_API void KivRadiosity_DoSolution();
KIV_API void KivRadiosity_End();
KIV_API void KivRadiosity_SetCurrentDir(char* dir);
KIV_API char* KivRadiosity_GetCurrentDir();
KIV_API void KivRadiosity_SetCurrentMode(char mode);
KIV_API char KivRadiosity_GetCurrentMode();
KIV_API void KivRadiosity_SetInitialTotalEnergy();
KIV_API float KivRadiosity_GetInitialTotalEnergy();
KIV_API void KivRadiosity_SetCurrentTotalEnergy();
KIV_API float KivRadiosity_GetCurrentTotalEnergy();
KIV_API void KivRadiosity_SetIterationCount(int n);
KIV_API int KivRadiosity_GetIterationCount();
KIV_API float KivRadiosity_GetProgress();
// The number of surfaces whose material emits light (a non-black emission colour).
KIV_API int KivRadiosity_GetEmitterCount();
KIV_API void KivRadiosity_SetDoSolutionCount(int n);
KIV_API int KivRadiosity_GetDoSolutionCount();
KIV_API char* KivRadiosity_GetStatus();
KIV_API void KivRadiosity_GetStatus(char* dst);
KIV_API void KivRadiosity_SetCallBack_Quit(KivQuitCallback fn, void* data);
KIV_API void KivRadiosity_SetCallBack_Iteration(KivIterationCallback fn, void* data);
KIV_API void KivRadiosity_SetCallBack_End(KivEndCallback fn, void* data);
KIV_API void KivRadiosity_SetCallBack_SurfaceIteration(KivSurfaceIterationCallback fn, void* data);
// Threads a surface shot may use, for every scene of the process: 1 (the default) shoots on the
// calling thread only; values below 1 count as 1. Results do not depend on the count.
KIV_API void KivRadiosity_SetThreadCount(int n);
KIV_API int KivRadiosity_GetThreadCount();
// Processes that solve the same scene together, each having run the same script. Surface shots
// share their receiving points among the processes as among threads, and the processes trade
// what their points received through `allGather`, called by every process at the same points
// of a solve in the same order: each gives `bytes` bytes of its own (`mine`) and receives in
// `out` the bytes of every process in rank order, counts[r] of them from rank r. Only the
// process of rank 0 writes the solution log. The results do not depend on the number of
// processes. The group is copied; a null group or one of size 1 means the process solves
// alone (the default).
struct KivPeerGroup {
    int rank;
    int size;
    void (*allGather)(void* data, const void* mine, int bytes, void* out, const int* counts);
    void* data;
};
KIV_API void KivRadiosity_SetPeerGroup(const KivPeerGroup* group);
// Installs the pass-progress callback (none after scene initialisation).
KIV_API void KivRadiosity_SetCallBack_PassProgress(KivPassProgressCallback fn, void* data);
// Form factor of the surface shots of the current scene: 0 (the default) the disk form factor
// of each shooting point's area; 1 the exact form factor of each shooting point's sample cell
// (its grid square clipped to the surface's outer rectangle), which keeps the energy that the
// disk loses near receivers where surfaces meet. Other values leave the mode as it is. Light
// shots are not affected.
KIV_API void KivRadiosity_SetFormFactorMode(int mode);
KIV_API int KivRadiosity_GetFormFactorMode();
