#pragma once
// Small reads of host nodes and plugs shared by the translator's sections.
#include <maya/MFnDependencyNode.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MQuaternion.h>
#include <maya/MString.h>

#include "maya/exporter/tolva_writer.h"

namespace kiv {

// The value of the plug `name` of `node`, or `fallback` when the plug is missing or does not
// read as a T.
template <typename T>
T plugValue(const MObject& node, const char* name, T fallback) {
    MStatus status;
    MFnDependencyNode fn(node, &status);
    if (!status) return fallback;
    MPlug plug = fn.findPlug(name, &status);
    if (!status) return fallback;
    T value = fallback;
    if (!plug.getValue(value)) return fallback;
    return value;
}

// The node feeding the plug `name` of `node` (its first incoming connection), or a null object.
MObject firstSource(const MObject& node, const char* name);

// The node's type name, empty for a null or unusable object.
MString typeNameOf(const MObject& node);
MString nameOf(const MObject& node);

// A rotation as angle (degrees) and axis.
AxisAngle toAxisAngle(const MQuaternion& q);

}  // namespace kiv
