/*
 * Routes the intersection entry points to kiv functions on the current scene. The two result
 * functions first ask threadLightShotLane for a lane of the calling thread. When there is one,
 * they read or reset that lane's copy, so a thread with a lane never touches the scene's shared
 * intersection state.
 */
#include "engine/api/intersection_api.h"

#include "engine/intersection.h"
#include "engine/scene.h"

float KivIntersection_JudgeIntersection() { return kiv::judgeIntersection(kiv::scene()); }

float KivIntersection_JudgeDirectionalIntersection() {
    return kiv::judgeDirectionalIntersection(kiv::scene());
}

float KivIntersection_JudgeIntersection(KivPoint point, int surface, KivPoint shooterPoint,
                                        int shooterSurface) {
    return kiv::judgeIntersection(kiv::scene(), point, surface, shooterPoint, shooterSurface);
}

float KivIntersection_JudgeDirectionalIntersection(KivPoint point, int surface,
                                                   KivVector direction) {
    return kiv::judgeDirectionalIntersection(kiv::scene(), point, surface, direction);
}

KivColor KivIntersection_GetTransparencyColorResult() {
    if (const kiv::LightShotLane* L = kiv::threadLightShotLane())
        return L->lane.transparencyColorResult;
    return kiv::scene().intersection.transparencyColorResult;
}

void KivIntersection_ResetShadowSurfaceIndex() {
    if (kiv::LightShotLane* L = kiv::threadLightShotLane()) {
        // The return skips the scene-wide reset, so the shared state stays as it was while a lane
        // is active.
        L->lane.shadowSurfaceIndex = -1;
        return;
    }
    kiv::scene().intersection.resetShadowSurfaceIndex();
}
