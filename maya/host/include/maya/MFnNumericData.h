/*
 * Creates numeric data objects of one Type and reads or writes their values. getData and setData
 * have overloads for two or three shorts, ints, floats or doubles.
 */
#pragma once
// Numeric data objects: one to four numbers of one type.
#include <maya/MFnData.h>

class MFnNumericData : public MFnData {
  public:
    // Counting from kInvalid = 0, kLong is 7 and kInt is set equal to it. In the same way, k2Int
    // equals k2Long (8) and k3Int equals k3Long (9). The int names add no new values, and
    // numbering resumes at kFloat = 10.
    enum Type {
        kInvalid = 0,
        kBoolean,
        kByte,
        kChar,
        kShort,
        k2Short,
        k3Short,
        kLong,
        kInt = kLong,
        k2Long,
        k2Int = k2Long,
        k3Long,
        k3Int = k3Long,
        kFloat,
        k2Float,
        k3Float,
        kDouble,
        k2Double,
        k3Double,
        k4Double,
        kAddr,
        kLast
    };
    MFnNumericData() = default;
    MFnNumericData(MObject& object, MStatus* ReturnStatus = NULL);
    MFnNumericData(const MObject& object, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override { return MFn::kNumericData; }

    // The new object holds numbers of dataType, which numericType reports back.
    MObject create(Type dataType, MStatus* ReturnStatus = NULL);
    Type numericType(MStatus* ReturnStatus = NULL) const;
    MStatus getData(short& v1, short& v2) const;
    MStatus getData(int& v1, int& v2) const;
    MStatus getData(float& v1, float& v2) const;
    MStatus getData(double& v1, double& v2) const;
    MStatus getData(short& v1, short& v2, short& v3) const;
    MStatus getData(int& v1, int& v2, int& v3) const;
    MStatus getData(float& v1, float& v2, float& v3) const;
    MStatus getData(double& v1, double& v2, double& v3) const;
    MStatus setData(short v1, short v2);
    MStatus setData(int v1, int v2);
    MStatus setData(float v1, float v2);
    MStatus setData(double v1, double v2);
    MStatus setData(short v1, short v2, short v3);
    MStatus setData(int v1, int v2, int v3);
    MStatus setData(float v1, float v2, float v3);
    MStatus setData(double v1, double v2, double v3);
};
