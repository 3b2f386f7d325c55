/*
 * Creates matrix attributes that hold float or double matrices, chosen by Type.
 */
#pragma once
// Matrix attributes.
#include <maya/MFnAttribute.h>

class MFnMatrixAttribute : public MFnAttribute {
  public:
    enum Type { kFloat = 0, kDouble = 1 };
    MFnMatrixAttribute() = default;
    MFnMatrixAttribute(MObject& object, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override { return MFn::kMatrixAttribute; }
    // matrixType defaults to kDouble (1).
    MObject create(const MString& fullName, const MString& briefName, Type matrixType = kDouble,
                   MStatus* ReturnStatus = NULL);
};
