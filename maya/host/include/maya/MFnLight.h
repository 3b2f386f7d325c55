/*
 * Defines the light function set, which has intensity and colour accessors and two lightDirection
 * overloads. It also defines two subclasses: MFnNonAmbientLight, which takes over all of
 * MFnLight's constructors, and MFnAmbientLight, which derives from MFnLight directly. Each class
 * reports its own MFn type.
 */
#pragma once
// Function set of lights: colour, intensity, direction.
#include <maya/MColor.h>
#include <maya/MFloatVector.h>
#include <maya/MFnDagNode.h>

class MFnLight : public MFnDagNode {
  public:
    MFnLight() = default;
    MFnLight(MObject& object, MStatus* ReturnStatus = NULL);
    MFnLight(const MObject& object, MStatus* ReturnStatus = NULL);
    MFnLight(const MDagPath& path, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override { return MFn::kLight; }
    MStatus setObject(MObject& object) override;
    MStatus setObject(const MObject& object) override;

    float intensity(MStatus* ReturnStatus = NULL) const;
    MStatus setIntensity(float intensity);
    MColor color(MStatus* ReturnStatus = NULL) const;
    MStatus setColor(const MColor& color);
    // The light's pointing direction (its -Z axis) through the given instance's world matrix.
    MFloatVector lightDirection(int instance, MSpace::Space space = MSpace::kWorld, MStatus* ReturnStatus = NULL) const;
    // The value of the node's "lightDirection" attribute.
    MFloatVector lightDirection(MStatus* ReturnStatus = NULL) const;
};

// Inherits every MFnLight constructor through using and changes only the reported type.
class MFnNonAmbientLight : public MFnLight {
  public:
    using MFnLight::MFnLight;
    MFn::Type type() const override { return MFn::kNonAmbientLight; }
};

// Not derived from MFnNonAmbientLight, so an MFnNonAmbientLight reference cannot refer to it.
class MFnAmbientLight : public MFnLight {
  public:
    MFnAmbientLight() = default;
    MFnAmbientLight(MObject& object, MStatus* ReturnStatus = NULL);
    MFnAmbientLight(const MDagPath& path, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override { return MFn::kAmbientLight; }
};
