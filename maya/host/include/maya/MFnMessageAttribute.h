/*
 * Creates message attributes, which carry connections without data; it has no constructor that
 * takes an existing attribute object.
 */
#pragma once
// Message attributes: connections without data.
#include <maya/MFnAttribute.h>

class MFnMessageAttribute : public MFnAttribute {
  public:
    MFnMessageAttribute() = default;
    MFn::Type type() const override { return MFn::kMessageAttribute; }
    MObject create(const MString& fullName, const MString& briefName, MStatus* ReturnStatus = NULL);
};
