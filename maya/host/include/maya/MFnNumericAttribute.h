/*
 * Creates numeric attributes of one MFnNumericData type, compounds of two or three numeric
 * children, colours, points and addresses. It then sets hard and soft limits and defaults. The
 * overloads of setMin, setMax and setDefault match the number of values the attribute holds.
 */
#pragma once
// Numeric attributes: single values, 2/3-value compounds, colours, points and addresses.
#include <maya/MFnAttribute.h>
#include <maya/MFnNumericData.h>

class MFnNumericAttribute : public MFnAttribute {
  public:
    MFnNumericAttribute() = default;
    MFnNumericAttribute(MObject& object, MStatus* ReturnStatus = NULL);
    MFnNumericAttribute(const MObject& object, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override { return MFn::kNumericAttribute; }

    MObject create(const MString& fullName, const MString& briefName, MFnNumericData::Type unitType,
                   double defaultValue = 0.0, MStatus* ReturnStatus = NULL);
    // Leaving out child3 keeps it as kNullObj, which gives the two-child form.
    MObject create(const MString& fullName, const MString& briefName, const MObject& child1, const MObject& child2,
                   const MObject& child3 = MObject::kNullObj, MStatus* ReturnStatus = NULL);
    MObject createColor(const MString& fullName, const MString& briefName, MStatus* ReturnStatus = NULL);
    MObject createPoint(const MString& fullName, const MString& briefName, MStatus* ReturnStatus = NULL);
    MObject createAddr(const MString& fullName, const MString& briefName, void* defaultValue = NULL,
                       MStatus* ReturnStatus = NULL);
    MFnNumericData::Type unitType(MStatus* ReturnStatus = NULL) const;

    // Use the one-, two- or three-value form that matches the attribute; getMin and getMax read
    // back only a single value.
    MStatus setMin(double min1);
    MStatus setMin(double min1, double min2);
    MStatus setMin(double min1, double min2, double min3);
    MStatus setMax(double max1);
    MStatus setMax(double max1, double max2);
    MStatus setMax(double max1, double max2, double max3);
    // Soft limits take one value each and have no getter here.
    MStatus setSoftMin(double min);
    MStatus setSoftMax(double max);
    bool hasMin(MStatus* ReturnStatus = NULL) const;
    bool hasMax(MStatus* ReturnStatus = NULL) const;
    MStatus getMin(double& min1) const;
    MStatus getMax(double& max1) const;

    MStatus setDefault(bool value);
    MStatus setDefault(int value);
    MStatus setDefault(float value);
    MStatus setDefault(double value);
    MStatus setDefault(float v1, float v2);
    MStatus setDefault(float v1, float v2, float v3);
    MStatus setDefault(double v1, double v2, double v3);
    // Reads the default back either as one double or as three floats.
    MStatus getDefault(double& value) const;
    MStatus getDefault(float& v1, float& v2, float& v3) const;
};
