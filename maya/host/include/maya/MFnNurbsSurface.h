#pragma once
// Function set of NURBS surface shapes.
#include <maya/MDagPath.h>
#include <maya/MFnDagNode.h>
#include <maya/MPoint.h>
#include <maya/MTypes.h>

class MFnNurbsSurface : public MFnDagNode {
  public:
    MFnNurbsSurface() = default;
    MFnNurbsSurface(MObject& object, MStatus* ReturnStatus = NULL);
    MFnNurbsSurface(const MObject& object, MStatus* ReturnStatus = NULL);
    MFnNurbsSurface(const MDagPath& path, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override { return MFn::kNurbsSurface; }

    int numCVsInU(MStatus* ReturnStatus = NULL) const;
    int numCVsInV(MStatus* ReturnStatus = NULL) const;
    int degreeU(MStatus* ReturnStatus = NULL) const;
    int degreeV(MStatus* ReturnStatus = NULL) const;
    // The surface point nearest to toThisPoint; u and v receive its parameters. In world space
    // the point and the result are world positions of the function set's path. The surface
    // has no trims, so ignoreTrimBoundaries changes nothing.
    MPoint closestPoint(const MPoint& toThisPoint, double* paramU = NULL, double* paramV = NULL,
                        bool ignoreTrimBoundaries = false, double tolerance = 0.001,
                        MSpace::Space space = MSpace::kObject, MStatus* ReturnStatus = NULL) const;
};
