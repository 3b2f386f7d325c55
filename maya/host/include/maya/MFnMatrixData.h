/*
 * Creates, reads and replaces matrix data objects that each hold one MMatrix.
 */
#pragma once
// Matrix data objects.
#include <maya/MFnData.h>
#include <maya/MMatrix.h>

class MFnMatrixData : public MFnData {
  public:
    MFnMatrixData() = default;
    MFnMatrixData(MObject& object, MStatus* ReturnStatus = NULL);
    MFnMatrixData(const MObject& object, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override { return MFn::kMatrixData; }
    MObject create(const MMatrix& matrix, MStatus* ReturnStatus = NULL);
    // Same as create(MMatrix()), which uses a default-constructed matrix.
    MObject create(MStatus* ReturnStatus = NULL) { return create(MMatrix(), ReturnStatus); }
    // Returns by const reference rather than by value.
    const MMatrix& matrix(MStatus* ReturnStatus = NULL) const;
    MStatus set(const MMatrix& matrix);
};
