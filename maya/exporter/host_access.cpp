/*
 * Thin reads of host nodes through a dependency-node function set. firstSource, typeNameOf and
 * nameOf return a null object or an empty string when the node cannot be attached or the plug is
 * not found, so callers never handle a failed status. toAxisAngle converts the quaternion's radian
 * angle to degrees.
 */
#include "maya/exporter/host_access.h"

#include <maya/MPlugArray.h>
#include <maya/MVector.h>

namespace kiv {

MObject firstSource(const MObject& node, const char* name) {
    MStatus status;
    MFnDependencyNode fn(node, &status);
    if (!status) return MObject::kNullObj;
    MPlug plug = fn.findPlug(name, &status);
    if (!status) return MObject::kNullObj;
    MPlugArray sources;
    // Asks for incoming connections only, so the node returned is the one feeding the plug; when
    // there are several, only the first counts.
    plug.connectedTo(sources, true, false);
    return sources.length() > 0 ? sources[0].node() : MObject::kNullObj;
}

MString typeNameOf(const MObject& node) {
    MStatus status;
    MFnDependencyNode fn(node, &status);
    return status ? fn.typeName() : MString();
}

MString nameOf(const MObject& node) {
    MStatus status;
    MFnDependencyNode fn(node, &status);
    return status ? fn.name() : MString();
}

AxisAngle toAxisAngle(const MQuaternion& q) {
    MVector axis;
    double angle = 0.0;
    q.getAxisAngle(axis, angle);
    return {angle * kDegreesPerRadian, {axis.x, axis.y, axis.z}};
}

}  // namespace kiv
