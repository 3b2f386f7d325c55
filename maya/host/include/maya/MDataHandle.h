/*
 * A handle shares its value's state through a shared_ptr, so copies of one handle read and write
 * the same value, and a data block keeping that state sees what compute wrote. The as* accessors
 * return references into the state, for reading or changing in place. set and the set2Float,
 * set3Float and set3Double calls write a whole value.
 */
#pragma once
// A handle to one attribute value inside a compute: read inputs, write outputs.
#include <maya/MFloatMatrix.h>
#include <maya/MFloatVector.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MString.h>
#include <maya/MTypes.h>
#include <maya/MVector.h>
#include <memory>

class MPlug;
namespace kivhost {
struct DataHandleState;
}

class MDataHandle {
  public:
    // A default handle has no state behind it.
    MDataHandle() = default;

    bool& asBool();
    char& asChar();
    unsigned char& asUChar();
    short& asShort();
    int& asInt();
    // asLong is the same value as asInt.
    int& asLong() { return asInt(); }
    float& asFloat();
    double& asDouble();
    float2& asFloat2();
    float3& asFloat3();
    double3& asDouble3();
    MFloatVector& asFloatVector();
    MVector& asVector();
    MFloatMatrix& asFloatMatrix();
    MMatrix& asMatrix();
    MString& asString();
    void*& asAddr();

    void set(bool value);
    void set(char value);
    void set(short value);
    void set(int value);
    void set(float value);
    void set(double value);
    void set(const MMatrix& value);
    void set(const MFloatMatrix& value);
    void set(const MVector& value);
    void set(const MFloatVector& value);
    void set(const MString& value);
    void set2Float(float v1, float v2);
    void set3Float(float v1, float v2, float v3);
    void set3Double(double v1, double v2, double v3);
    void setAddr(void* address);
    void setClean();

    MDataHandle child(const MObject& attribute);
    MDataHandle child(const MPlug& plug);
    MObject attribute();
    bool isNumeric() const;

    explicit MDataHandle(std::shared_ptr<kivhost::DataHandleState> state) : state_(std::move(state)) {}
    const std::shared_ptr<kivhost::DataHandleState>& kivState() const { return state_; }

  private:
    std::shared_ptr<kivhost::DataHandleState> state_;
};
