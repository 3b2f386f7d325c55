/*
 * Declares the function set for attributes that hold a data object of one MFnData type, chosen in
 * create; the default value is itself a data object, such as one made by MFnStringData, given to
 * create or later to setDefault.
 */
#pragma once
// Typed attributes: strings, matrices and other data objects.
#include <maya/MFnAttribute.h>
#include <maya/MFnData.h>

class MFnTypedAttribute : public MFnAttribute {
  public:
    MFnTypedAttribute() = default;
    MFnTypedAttribute(MObject& object, MStatus* ReturnStatus = NULL);
    MFnTypedAttribute(const MObject& object, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override { return MFn::kTypedAttribute; }
    MObject create(const MString& fullName, const MString& briefName, MFnData::Type type,
                   const MObject& defaultData = MObject::kNullObj, MStatus* ReturnStatus = NULL);
    MFnData::Type attrType(MStatus* ReturnStatus = NULL) const;
    MStatus setDefault(const MObject& defaultData);
};
