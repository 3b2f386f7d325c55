/*
 * Declares the point-light function set, which adds only constructors and a type() of kPointLight
 * to MFnNonAmbientLight.
 */
#pragma once
// Function set of point lights.
#include <maya/MFnLight.h>

class MFnPointLight : public MFnNonAmbientLight {
  public:
    MFnPointLight() = default;
    MFnPointLight(MObject& object, MStatus* ReturnStatus = NULL);
    MFnPointLight(const MDagPath& path, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override { return MFn::kPointLight; }
};
