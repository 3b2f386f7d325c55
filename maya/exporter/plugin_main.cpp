// Entry points of the VOR_tolvaExporter plug-in: the "tolva" translator and its key node.
#include <maya/MFnPlugin.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>

#include "maya/exporter/tolva_key_node.h"
#include "maya/exporter/tolva_translator.h"

// Registers the "tolva" translator, whose default option string turns irradiance off, and then the
// VOR_tolvaKey dependency node classified as a general utility. The first failure is printed and
// returned, so a failed translator registration stops before the node is registered.
MStatus initializePlugin(MObject obj) {
    MFnPlugin plugin(obj, "Tarsel, Inc.", "1.0", "Any");
    MStatus status = plugin.registerFileTranslator("tolva", "Tarsel, Inc.",
                                                   VorTolvaTranslator::creator,
                                                   "VOR_tolvaExportOptions", "irradiance=0;", true);
    if (!status) {
        status.perror("registerFileTranslator");
        return status;
    }
    const MString classification("utility/general");
    status = plugin.registerNode("VOR_tolvaKey", VorTolvaKeyNode::id, VorTolvaKeyNode::creator,
                                 VorTolvaKeyNode::initialize, MPxNode::kDependNode,
                                 &classification);
    if (!status) {
        status.perror("registerNode");
        return status;
    }
    return status;
}

// Removes the translator and then the node, stopping at the first failure. The unload-and-reload
// test depends on both coming back when the plug-in is loaded again.
MStatus uninitializePlugin(MObject obj) {
    MFnPlugin plugin(obj);
    MStatus status = plugin.deregisterFileTranslator("tolva");
    if (!status) {
        status.perror("deregisterFileTranslator");
        return status;
    }
    status = plugin.deregisterNode(VorTolvaKeyNode::id);
    if (!status) {
        status.perror("deregisterNode");
        return status;
    }
    return status;
}
