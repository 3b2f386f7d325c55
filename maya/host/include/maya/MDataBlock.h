/*
 * Handles to inputs and outputs are given out by attribute or by plug. outputs_ keeps the state
 * behind each output handle given out, which is what kivFlush and the destructor write back to
 * node_. Copying is deleted so a single block alone holds those outputs.
 */
#pragma once
// The values a node's compute reads and writes.
#include <maya/MArrayDataHandle.h>
#include <maya/MDGContext.h>
#include <maya/MDataHandle.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <memory>
#include <vector>

class MPlug;

class MDataBlock {
  public:
    MDataHandle inputValue(const MObject& attribute, MStatus* ReturnStatus = NULL);
    MDataHandle inputValue(const MPlug& plug, MStatus* ReturnStatus = NULL);
    MDataHandle outputValue(const MObject& attribute, MStatus* ReturnStatus = NULL);
    MDataHandle outputValue(const MPlug& plug, MStatus* ReturnStatus = NULL);
    MArrayDataHandle inputArrayValue(const MObject& attribute, MStatus* ReturnStatus = NULL);
    MArrayDataHandle inputArrayValue(const MPlug& plug, MStatus* ReturnStatus = NULL);
    MArrayDataHandle outputArrayValue(const MObject& attribute, MStatus* ReturnStatus = NULL);
    MStatus setClean(const MPlug& plug);
    MStatus setClean(const MObject& attribute);
    bool isClean(const MObject& attribute, MStatus* ReturnStatus = NULL);
    // This is always the normal context, and ReturnStatus is left untouched, matching evaluation
    // at the current time only.
    MDGContext context(MStatus* ReturnStatus = NULL) { (void)ReturnStatus; return MDGContext::fsNormal; }

    // Made by the stand-in for one compute of the node; writes the outputs back when done.
    explicit MDataBlock(const MObject& node);
    ~MDataBlock();
    MDataBlock(const MDataBlock&) = delete;
    MDataBlock& operator=(const MDataBlock&) = delete;
    void kivFlush();

  private:
    MObject node_;
    std::vector<std::shared_ptr<kivhost::DataHandleState>> outputs_;
};
