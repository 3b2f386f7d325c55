// A small plug-in for the stand-in's own tests: it is filled in with the plug-in tests.
#include <maya/MFnPlugin.h>

MStatus initializePlugin(MObject obj)
{
    MFnPlugin plugin(obj, "Kiv tests", "1.0", "Any");
    return MS::kSuccess;
}

MStatus uninitializePlugin(MObject obj)
{
    MFnPlugin plugin(obj);
    return MS::kSuccess;
}
