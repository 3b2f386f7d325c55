/*
 * Stores a transform as separate parts rather than as one matrix: a translation vector, a rotation
 * quaternion and three scale factors that start at 1. The constructor from an MMatrix splits it
 * into those parts, and asMatrix and its relatives rebuild matrices from them. The translation,
 * rotation and scale accessors take a space argument.
 */
#pragma once
// A matrix split into scale, rotation and translation (no shear, no pivots).
#include <maya/MEulerRotation.h>
#include <maya/MMatrix.h>
#include <maya/MQuaternion.h>
#include <maya/MTypes.h>
#include <maya/MVector.h>

class MTransformationMatrix {
  public:
    // kInvalid is 0, so the six real orders run from kXYZ = 1 to kZYX = 6.
    enum RotationOrder { kInvalid, kXYZ, kYZX, kZXY, kXZY, kYXZ, kZYX, kLast };
    MTransformationMatrix();
    MTransformationMatrix(const MMatrix& m);

    MMatrix asMatrix() const;
    // Rebuilds and inverts the matrix on every call.
    MMatrix asMatrixInverse() const { return asMatrix().inverse(); }
    MMatrix asRotateMatrix() const;
    MMatrix asScaleMatrix() const;
    MVector translation(MSpace::Space space, MStatus* ReturnStatus = NULL) const;
    MVector getTranslation(MSpace::Space space, MStatus* ReturnStatus = NULL) const;
    MStatus setTranslation(const MVector& v, MSpace::Space space);
    MQuaternion rotation() const;
    MEulerRotation eulerRotation() const;
    MStatus setRotationQuaternion(double x, double y, double z, double w, MSpace::Space space = MSpace::kTransform);
    MStatus getScale(double scale[3], MSpace::Space space) const;
    MStatus setScale(const double scale[3], MSpace::Space space);

  private:
    MVector translate_;
    MQuaternion rotate_;
    double scale_[3] = {1.0, 1.0, 1.0};
};
