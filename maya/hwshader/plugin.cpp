// Registration of the viewport energy shader.
#include <maya/MFnPlugin.h>

#include "maya/hwshader/vor_hw_energy_shader.h"

MStatus initializePlugin(MObject obj) {
    MFnPlugin plugin(obj, "Tarsel, Inc.", "1.0", "Any");
    const MString classification(VorHwEnergyShader::classification);
    // Registers the node as a hardware shader node with its surface-shader classification; a
    // failure is printed and returned, so the plugin does not load.
    MStatus status = plugin.registerNode(VorHwEnergyShader::typeName, VorHwEnergyShader::id,
                                         VorHwEnergyShader::creator, VorHwEnergyShader::initialize,
                                         MPxNode::kHwShaderNode, &classification);
    if (!status) status.perror("registerNode");
    return status;
}

MStatus uninitializePlugin(MObject obj) {
    MFnPlugin plugin(obj);
    // Deregisters by the same type id used at registration.
    MStatus status = plugin.deregisterNode(VorHwEnergyShader::id);
    if (!status) status.perror("deregisterNode");
    return status;
}
