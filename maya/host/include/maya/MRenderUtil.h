#pragma once
// Services of the renderer for shading nodes: ray casting into the scene being rendered.
#include <maya/MFloatVectorArray.h>
#include <maya/MIntArray.h>
#include <maya/MStatus.h>

class MRenderUtil {
  public:
    // Casts one ray per origin along the matching direction and reports the first surface
    // each ray meets: hitPoints[i] (camera space, as the origins) and hitFlags[i] = 1, or 0 when
    // ray i meets nothing. raySampler names the render in progress (the value the renderer put
    // in the shader's "raySampler" input); outside a render camera space is world space.
    // objectId is not used. Fails with kInvalidParameter when the arrays differ in length.
    static MStatus raytraceFirstGeometryIntersections(const MFloatVectorArray& rayOrigins,
                                                      const MFloatVectorArray& rayDirections,
                                                      const void* objectId, const void* raySampler,
                                                      MFloatVectorArray& hitPoints, MIntArray& hitFlags);
};
