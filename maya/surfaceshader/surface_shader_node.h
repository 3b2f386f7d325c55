#pragma once
// The shadow surface shader node: darkens an input colour (light baked into a texture) by the
// shadows falling on the shaded point.
#include <maya/MObject.h>
#include <maya/MPxNode.h>
#include <maya/MTypeId.h>

class VorSurfaceShader : public MPxNode {
  public:
    VorSurfaceShader() = default;
    ~VorSurfaceShader() override;
    MStatus compute(const MPlug& plug, MDataBlock& data) override;

    static void* creator();
    static MStatus initialize();
    static const MTypeId id;

    static MObject aInputColor, aInputColorIntensity, aSpecialCastShadow, aBoundingBoxIntersection,
        aSamplingWidth, aSamplingRate, aShadowByRate, aShadowRyColor, aSetDiffuseCoefRate,
        aDiffuseCoefRate, aEstimateDiffuseCoef, aShadowIntensity;
    static MObject aLightData, aLightDirection, aLightIntensity, aLightAmbient, aLightDiffuse,
        aLightSpecular, aLightShadowFraction, aPreShadowIntensity, aLightBlindData;
    static MObject aTangentUCamera, aTangentVCamera, aAxesVector, aPointCamera, aNormalCamera,
        aMatrixEyeToWorld, aMatrixWorldToEye, aMatrixObjectToWorld, aObjectId, aRaySampler;
    static MObject aOutColor;
};
