/*
 * Defines a dependency node type that only stores data: its one static attribute, NumKeys, is a
 * hidden, stored, non-connectable integer with a minimum of 0, and compute does nothing. creator
 * lists the existing VOR_tolvaKey nodes and returns no node when one is already there.
 */
#include "maya/exporter/tolva_key_node.h"

#include <maya/MFnNumericAttribute.h>
#include <maya/MGlobal.h>
#include <maya/MStringArray.h>

const MTypeId VorTolvaKeyNode::id(0x98001);
MObject VorTolvaKeyNode::numKeys;

void* VorTolvaKeyNode::creator() {
    // A scene keeps a single key node: no second one is made.
    MStringArray existing;
    MGlobal::executeCommand("ls -typ VOR_tolvaKey", existing);
    if (existing.length() > 0) return nullptr;
    return new VorTolvaKeyNode();
}

MStatus VorTolvaKeyNode::initialize() {
    MFnNumericAttribute attribute;
    MStatus status;
    // With a default of 0, a new node counts no clips until NumKeys is set.
    numKeys = attribute.create("NumKeys", "numkeys", MFnNumericData::kLong, 0, &status);
    if (!status) return status;
    attribute.setMin(0);
    attribute.setReadable(true);
    attribute.setWritable(true);
    attribute.setStorable(true);
    attribute.setHidden(true);
    attribute.setConnectable(false);
    attribute.setKeyable(false);
    attribute.setRenderSource(false);
    return addAttribute(numKeys);
}

MStatus VorTolvaKeyNode::compute(const MPlug&, MDataBlock&) { return MS::kSuccess; }
