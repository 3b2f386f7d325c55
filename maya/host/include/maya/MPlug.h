/*
 * Declares MPlug, which names one node plus a path of steps from an attribute down to an array
 * element or compound child. Values are read through the getValue overloads or the as* helpers,
 * which report status through an optional pointer. They are written through setValue, to which the
 * set* helpers only forward. Connection queries and navigation between array, element, parent and
 * child plugs return further MPlug values.
 */
#pragma once
// A plug: one attribute of one node, down to an array element or a compound child.
#include <maya/MDGContext.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <vector>

class MPlugArray;
class MIntArray;
class MAngle;
class MDistance;
class MTime;

class MPlug {
  public:
    // A default plug holds a null node and an empty path.
    MPlug() = default;
    MPlug(const MObject& node, const MObject& attribute);
    MPlug(const MPlug&) = default;
    MPlug& operator=(const MPlug&) = default;

    // Each getValue takes the context as a non-const reference defaulting to the static
    // MDGContext::fsNormal, so a temporary context cannot be passed.
    MStatus getValue(bool& value, MDGContext& ctx = MDGContext::fsNormal) const;
    MStatus getValue(char& value, MDGContext& ctx = MDGContext::fsNormal) const;
    MStatus getValue(short& value, MDGContext& ctx = MDGContext::fsNormal) const;
    MStatus getValue(int& value, MDGContext& ctx = MDGContext::fsNormal) const;
    MStatus getValue(float& value, MDGContext& ctx = MDGContext::fsNormal) const;
    MStatus getValue(double& value, MDGContext& ctx = MDGContext::fsNormal) const;
    MStatus getValue(MString& value, MDGContext& ctx = MDGContext::fsNormal) const;
    MStatus getValue(MObject& value, MDGContext& ctx = MDGContext::fsNormal) const;
    MStatus getValue(MTime& value, MDGContext& ctx = MDGContext::fsNormal) const;
    MStatus getValue(MDistance& value, MDGContext& ctx = MDGContext::fsNormal) const;
    MStatus getValue(MAngle& value, MDGContext& ctx = MDGContext::fsNormal) const;
    MStatus setValue(bool value);
    MStatus setValue(char value);
    MStatus setValue(short value);
    MStatus setValue(int value);
    MStatus setValue(float value);
    MStatus setValue(double value);
    MStatus setValue(const MString& value);
    // Without this overload a string literal would convert to bool, a standard conversion that
    // beats the user-defined one to MString, and call setValue(bool).
    MStatus setValue(const char* value) { return setValue(MString(value)); }
    // Takes the data object by non-const reference, so it must be held in a named variable.
    MStatus setValue(MObject& value);
    MStatus setValue(const MTime& value);
    MStatus setValue(const MDistance& value);
    MStatus setValue(const MAngle& value);

    bool asBool(MStatus* ReturnStatus = NULL) const;
    char asChar(MStatus* ReturnStatus = NULL) const;
    short asShort(MStatus* ReturnStatus = NULL) const;
    int asInt(MStatus* ReturnStatus = NULL) const;
    float asFloat(MStatus* ReturnStatus = NULL) const;
    double asDouble(MStatus* ReturnStatus = NULL) const;
    MString asString(MStatus* ReturnStatus = NULL) const;
    MObject asMObject(MStatus* ReturnStatus = NULL) const;
    // Each set* helper forwards to the setValue overload of its argument type, e.g. setInt(3)
    // calls setValue(int).
    MStatus setBool(bool v) { return setValue(v); }
    MStatus setInt(int v) { return setValue(v); }
    MStatus setFloat(float v) { return setValue(v); }
    MStatus setDouble(double v) { return setValue(v); }
    MStatus setString(const MString& v) { return setValue(v); }

    bool connectedTo(MPlugArray& array, bool asDst, bool asSrc, MStatus* ReturnStatus = NULL) const;
    bool isConnected(MStatus* ReturnStatus = NULL) const;
    bool isDestination(MStatus* ReturnStatus = NULL) const;
    bool isSource(MStatus* ReturnStatus = NULL) const;
    MObject node(MStatus* ReturnStatus = NULL) const;
    MObject attribute(MStatus* ReturnStatus = NULL) const;
    MString name(MStatus* ReturnStatus = NULL) const;
    // info() returns exactly what name() returns.
    MString info(MStatus* ReturnStatus = NULL) const { return name(ReturnStatus); }
    // Every flag defaults to false.
    MString partialName(bool includeNodeName = false, bool includeNonMandatoryIndices = false,
                        bool includeInstancedIndices = false, bool useAlias = false,
                        bool useFullAttributePath = false, bool useLongNames = false,
                        MStatus* ReturnStatus = NULL) const;
    bool isNull(MStatus* ReturnStatus = NULL) const;
    bool isNetworked(MStatus* ReturnStatus = NULL) const;

    bool isArray(MStatus* ReturnStatus = NULL) const;
    bool isElement(MStatus* ReturnStatus = NULL) const;
    bool isCompound(MStatus* ReturnStatus = NULL) const;
    bool isChild(MStatus* ReturnStatus = NULL) const;
    unsigned int numElements(MStatus* ReturnStatus = NULL) const;
    // Only forwards to numElements, with no separate evaluation step.
    unsigned int evaluateNumElements(MStatus* ReturnStatus = NULL) const { return numElements(ReturnStatus); }
    MPlug elementByPhysicalIndex(unsigned int index, MStatus* ReturnStatus = NULL) const;
    MPlug elementByLogicalIndex(unsigned int index, MStatus* ReturnStatus = NULL) const;
    // Indexes by logical index and passes no status pointer, so any failure status from
    // elementByLogicalIndex is dropped.
    MPlug operator[](unsigned int logicalIndex) const { return elementByLogicalIndex(logicalIndex); }
    unsigned int logicalIndex(MStatus* ReturnStatus = NULL) const;
    // Non-const, unlike the other array queries.
    unsigned int getExistingArrayAttributeIndices(MIntArray& indices, MStatus* ReturnStatus = NULL);
    MPlug array(MStatus* ReturnStatus = NULL) const;
    unsigned int numChildren(MStatus* ReturnStatus = NULL) const;
    MPlug child(unsigned int index, MStatus* ReturnStatus = NULL) const;
    MPlug child(const MObject& attr, MStatus* ReturnStatus = NULL) const;
    MPlug parent(MStatus* ReturnStatus = NULL) const;

    bool operator==(const MPlug& other) const;
    bool operator!=(const MPlug& other) const { return !(*this == other); }
    // Whether the plug is of the given attribute (any element of an array attribute).
    bool operator==(const MObject& attribute) const;
    bool operator!=(const MObject& attribute) const { return !(*this == attribute); }

    // One step of the plug's path: an attribute and, for an array, the logical index (-1: the array).
    struct Step {
        MObject attribute;
        int index = -1;
        // Steps compare attribute handles by identity and then the index, so the same attribute at
        // indices 0 and 1 gives two different steps.
        bool operator==(const Step& o) const { return attribute == o.attribute && index == o.index; }
    };
    // These accessors hand out the stored node and step path by const reference, without copying.
    const MObject& kivNode() const { return node_; }
    const std::vector<Step>& kivPath() const { return path_; }
    // Builds a plug straight from a node and a full step path; the path is taken by value and
    // moved in, so an rvalue argument is not copied.
    MPlug(const MObject& node, std::vector<Step> path) : node_(node), path_(std::move(path)) {}

  private:
    MObject node_;
    std::vector<Step> path_;
};
