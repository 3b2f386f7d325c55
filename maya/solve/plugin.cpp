// Entry points of the solve-command plug-in.
#include <maya/MFnPlugin.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>

#include "maya/solve/generate_command.h"

// kivhost finds the entry points by their plain names.
extern "C" MStatus initializePlugin(MObject obj) {
    MFnPlugin plugin(obj, "Tarsel, Inc.", "1.0", "Any");
    // Each later registration runs only while status still reports success, so a failure stops the
    // chain, leaves the commands registered before it in place, prints the error under the label
    // registerCommand and returns it to the host.
    MStatus status = plugin.registerCommand("VOR_generateFloatTextureCmd",
                                            GenerateFloatTextureCmd::creator);
    if (status) status = plugin.registerCommand("VOR_solvedExposure", SolvedExposureCmd::creator);
    if (status) status = plugin.registerCommand("VOR_solvedColor", SolvedColorCmd::creator);
    if (!status) status.perror("registerCommand");
    return status;
}

// Deregisters the three commands in the order they were registered, again stopping at the first
// failure and printing it under the label deregisterCommand.
extern "C" MStatus uninitializePlugin(MObject obj) {
    MFnPlugin plugin(obj, "Unknown", "Unknown");
    MStatus status = plugin.deregisterCommand("VOR_generateFloatTextureCmd");
    if (status) status = plugin.deregisterCommand("VOR_solvedExposure");
    if (status) status = plugin.deregisterCommand("VOR_solvedColor");
    if (!status) status.perror("deregisterCommand");
    return status;
}
