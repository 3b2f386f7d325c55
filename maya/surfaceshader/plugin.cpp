// Registration of the shadow surface shader node.
#include <maya/MFnPlugin.h>
#include <maya/MString.h>

#include "maya/surfaceshader/surface_shader_node.h"

// Registers VOR_surfaceShader as a dependency node and hands registerNode's status back to the
// host, after printing any failure.
extern "C" MStatus initializePlugin(MObject obj)
{
    MFnPlugin plugin(obj, "Tarsel, Inc.", "1.0", "Any");
    // The "shader/surface" classification lets the node be created and connected as a surface
    // shader.
    const MString classification("shader/surface");
    MStatus status = plugin.registerNode("VOR_surfaceShader", VorSurfaceShader::id, VorSurfaceShader::creator,
                                         VorSurfaceShader::initialize, MPxNode::kDependNode, &classification);
    if (!status) status.perror("registerNode");
    return status;
}

extern "C" MStatus uninitializePlugin(MObject obj)
{
    MFnPlugin plugin(obj);
    // Deregisters by the same id that initializePlugin registered.
    MStatus status = plugin.deregisterNode(VorSurfaceShader::id);
    if (!status) status.perror("deregisterNode");
    return status;
}
