/*
 * Camera function set built on MFnDagNode. It can be bound to an MObject or to an MDagPath. It
 * reads projection values (ortho width, focal length, film aperture, fields of view, aspect ratio
 * and clipping planes) and depth-of-field values. It also reads the eye point and the view, up and
 * right directions in a chosen space. Every query takes an optional ReturnStatus pointer.
 */
#pragma once
// Function set of cameras.
#include <maya/MFloatMatrix.h>
#include <maya/MFnDagNode.h>
#include <maya/MPoint.h>
#include <maya/MVector.h>

class MFnCamera : public MFnDagNode {
  public:
    MFnCamera() = default;
    MFnCamera(MObject& object, MStatus* ReturnStatus = NULL);
    MFnCamera(const MObject& object, MStatus* ReturnStatus = NULL);
    MFnCamera(const MDagPath& path, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override { return MFn::kCamera; }
    MStatus setObject(MObject& object) override;
    MStatus setObject(const MObject& object) override;

    bool isOrtho(MStatus* ReturnStatus = NULL) const;
    double orthoWidth(MStatus* ReturnStatus = NULL) const;
    double focalLength(MStatus* ReturnStatus = NULL) const;
    double horizontalFilmAperture(MStatus* ReturnStatus = NULL) const;
    double verticalFilmAperture(MStatus* ReturnStatus = NULL) const;
    double horizontalFieldOfView(MStatus* ReturnStatus = NULL) const;
    double verticalFieldOfView(MStatus* ReturnStatus = NULL) const;
    double aspectRatio(MStatus* ReturnStatus = NULL) const;
    double nearClippingPlane(MStatus* ReturnStatus = NULL) const;
    double farClippingPlane(MStatus* ReturnStatus = NULL) const;
    bool isDepthOfField(MStatus* ReturnStatus = NULL) const;
    double nearFocusDistance(MStatus* ReturnStatus = NULL) const;
    double farFocusDistance(MStatus* ReturnStatus = NULL) const;
    double focusDistance(MStatus* ReturnStatus = NULL) const;
    double fStop(MStatus* ReturnStatus = NULL) const;
    // The eye point and the three directions default to object space; pass MSpace::kWorld to get
    // world-space values.
    MPoint eyePoint(MSpace::Space space = MSpace::kObject, MStatus* ReturnStatus = NULL) const;
    MVector viewDirection(MSpace::Space space = MSpace::kObject, MStatus* ReturnStatus = NULL) const;
    MVector upDirection(MSpace::Space space = MSpace::kObject, MStatus* ReturnStatus = NULL) const;
    MVector rightDirection(MSpace::Space space = MSpace::kObject, MStatus* ReturnStatus = NULL) const;

  private:
    // Private helper that takes an attribute name and returns a double; its ReturnStatus has no
    // default.
    double number(const char* attr, MStatus* ReturnStatus) const;
};
