/*
 * Declares the string-data function set, which creates a data object holding a string and reads or
 * replaces that string; the create overload without text forwards to the other with a
 * default-constructed MString.
 */
#pragma once
// String data objects (the default value of a string attribute).
#include <maya/MFnData.h>
#include <maya/MString.h>

class MFnStringData : public MFnData {
  public:
    MFnStringData() = default;
    MFnStringData(MObject& object, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override { return MFn::kStringData; }
    MObject create(const MString& str, MStatus* ReturnStatus = NULL);
    MObject create(MStatus* ReturnStatus = NULL) { return create(MString(), ReturnStatus); }
    MString string(MStatus* ReturnStatus = NULL) const;
    MStatus set(const MString& newString);
};
