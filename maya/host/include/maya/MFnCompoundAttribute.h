/*
 * Creates a compound attribute and adds child attributes to it. The children are then listed by
 * index through numChildren and child.
 */
#pragma once
// Compound attributes: a group of child attributes.
#include <maya/MFnAttribute.h>

class MFnCompoundAttribute : public MFnAttribute {
  public:
    MFnCompoundAttribute() = default;
    MFnCompoundAttribute(MObject& object, MStatus* ReturnStatus = NULL);
    MFnCompoundAttribute(const MObject& object, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override { return MFn::kCompoundAttribute; }
    MObject create(const MString& fullName, const MString& briefName, MStatus* ReturnStatus = NULL);
    MStatus addChild(const MObject& child);
    unsigned int numChildren(MStatus* ReturnStatus = NULL) const;
    // index runs from 0 to numChildren() - 1.
    MObject child(unsigned int index, MStatus* ReturnStatus = NULL) const;
};
