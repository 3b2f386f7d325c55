/*
 * Declares the transform function set: it creates a transform node, optionally under a parent, and
 * reads or writes its full transformation, translation, rotation and scale. Translation always
 * names a space, quaternion rotation defaults to transform space, and Euler rotation and scale
 * take none. translation() only forwards to getTranslation().
 */
#pragma once
// Function set of transforms: translate, rotate (order xyz), scale.
#include <maya/MEulerRotation.h>
#include <maya/MFnDagNode.h>
#include <maya/MQuaternion.h>
#include <maya/MTransformationMatrix.h>
#include <maya/MVector.h>

class MFnTransform : public MFnDagNode {
  public:
    MFnTransform() = default;
    MFnTransform(MObject& object, MStatus* ReturnStatus = NULL);
    MFnTransform(const MObject& object, MStatus* ReturnStatus = NULL);
    MFnTransform(const MDagPath& path, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override { return MFn::kTransform; }
    // The setObject overrides let one function set be rebound to another node after construction.
    MStatus setObject(MObject& object) override;
    MStatus setObject(const MObject& object) override;

    MObject create(const MObject& parent = MObject::kNullObj, MStatus* ReturnStatus = NULL);
    MTransformationMatrix transformation(MStatus* ReturnStatus = NULL) const;
    MVector getTranslation(MSpace::Space space, MStatus* ReturnStatus = NULL) const;
    MVector translation(MSpace::Space space, MStatus* ReturnStatus = NULL) const { return getTranslation(space, ReturnStatus); }
    MStatus setTranslation(const MVector& vec, MSpace::Space space);
    MStatus getRotation(MQuaternion& quaternion, MSpace::Space space = MSpace::kTransform) const;
    MStatus getRotation(MEulerRotation& rotation) const;
    MStatus setRotation(const MEulerRotation& rotation);
    MStatus setRotation(const MQuaternion& quaternion, MSpace::Space space = MSpace::kTransform);
    MStatus getScale(double scale[3]) const;
    MStatus setScale(const double scale[3]);
};
