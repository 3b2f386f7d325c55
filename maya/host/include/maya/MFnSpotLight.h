/*
 * Declares the spot-light function set on top of MFnNonAmbientLight: the cone and penumbra angles
 * can be read and set, the drop-off only read, and each getter takes an optional status pointer.
 */
#pragma once
// Function set of spot lights: cone and penumbra angles in radians.
#include <maya/MFnLight.h>

class MFnSpotLight : public MFnNonAmbientLight {
  public:
    MFnSpotLight() = default;
    MFnSpotLight(MObject& object, MStatus* ReturnStatus = NULL);
    MFnSpotLight(const MObject& object, MStatus* ReturnStatus = NULL);
    MFnSpotLight(const MDagPath& path, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override { return MFn::kSpotLight; }

    double coneAngle(MStatus* ReturnStatus = NULL) const;
    MStatus setConeAngle(double angle);
    double penumbraAngle(MStatus* ReturnStatus = NULL) const;
    MStatus setPenumbraAngle(double angle);
    double dropOff(MStatus* ReturnStatus = NULL) const;
};
