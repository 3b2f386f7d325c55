/*
 * Builds the light-data compound from child attributes that already exist, and sets its default
 * values.
 */
#pragma once
// Light data attributes: the compound a light hands to the shaders it lights.
#include <maya/MFnAttribute.h>

class MFnLightDataAttribute : public MFnAttribute {
  public:
    MFnLightDataAttribute() = default;
    MFnLightDataAttribute(MObject& object, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override { return MFn::kLightDataAttribute; }
    // Takes the eight children in this order: direction, intensity, ambient, diffuse, specular,
    // shadow fraction, pre-shadow intensity and blind data.
    MObject create(const MString& fullName, const MString& briefName, const MObject& direction,
                   const MObject& intensity, const MObject& ambient, const MObject& diffuse,
                   const MObject& specular, const MObject& shadowFraction, const MObject& preShadowIntensity,
                   const MObject& blindData, MStatus* ReturnStatus = NULL);
    MObject child(unsigned int index, MStatus* ReturnStatus = NULL) const;
    // Defaults follow create's child order: three direction floats, three intensity floats, three
    // flags, two floats and the blind-data pointer.
    MStatus setDefault(float dirX, float dirY, float dirZ, float intR, float intG, float intB, bool ambient,
                       bool diffuse, bool specular, float shadowFraction, float preShadowIntensity, void* blindData);
};
