/*
 * Directional-light function set derived from MFnNonAmbientLight, bound by a mutable MObject or by
 * a DAG path.
 */
#pragma once
// Function set of directional lights.
#include <maya/MFnLight.h>

class MFnDirectionalLight : public MFnNonAmbientLight {
  public:
    MFnDirectionalLight() = default;
    MFnDirectionalLight(MObject& object, MStatus* ReturnStatus = NULL);
    MFnDirectionalLight(const MDagPath& path, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override { return MFn::kDirectionalLight; }
};
