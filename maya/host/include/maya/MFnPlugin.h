/*
 * Declares the function set a plug-in uses, inside its initializePlugin and uninitializePlugin
 * entry points, to register and later deregister commands, node types and file translators, and to
 * read or change its name, vendor and version. Registration takes plain function pointers: a
 * creator that returns the new instance as void*, an optional syntax builder for commands, and for
 * nodes an initializer that returns MStatus. Commands and translators are deregistered by the name
 * they were registered with, nodes by their MTypeId.
 */
#pragma once
// Registration of a plug-in's commands, node types and file translators.
#include <maya/MFnBase.h>
#include <maya/MPxNode.h>
#include <maya/MString.h>
#include <maya/MSyntax.h>
#include <maya/MTypeId.h>

typedef void* (*MCreatorFunction)();
typedef MStatus (*MInitializeFunction)();
typedef MSyntax (*MCreateSyntaxFunction)();

// The same text as the constructor's default vendor.
#define PLUGIN_COMPANY "Unknown"

// The entry points every plug-in defines; the host looks them up by these unmangled names.
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
PLUGIN_EXPORT MStatus initializePlugin(MObject obj);
PLUGIN_EXPORT MStatus uninitializePlugin(MObject obj);

class MFnPlugin : public MFnBase {
  public:
    MFnPlugin() = default;
    // Vendor, version and required API version all have defaults, so a plug-in may pass only the
    // MObject its entry point received.
    MFnPlugin(MObject& object, const char* vendor = "Unknown", const char* version = "Unknown",
              const char* requiredApiVersion = "Any", MStatus* ReturnStatus = NULL);
    MFn::Type type() const override { return MFn::kPlugin; }

    MString vendor(MStatus* ReturnStatus = NULL) const;
    MString version(MStatus* ReturnStatus = NULL) const;
    MString apiVersion(MStatus* ReturnStatus = NULL) const;
    MString name(MStatus* ReturnStatus = NULL) const;
    MString loadPath(MStatus* ReturnStatus = NULL) const;
    MStatus setName(const MString& newName, bool allowRename = true);
    MStatus setVersion(const MString& newVersion);

    MStatus registerCommand(const MString& commandName, MCreatorFunction creatorFunction,
                            MCreateSyntaxFunction createSyntaxFunction = NULL);
    MStatus deregisterCommand(const MString& commandName);
    MStatus registerNode(const MString& typeName, const MTypeId& typeId, MCreatorFunction creatorFunction,
                         MInitializeFunction initFunction, MPxNode::Type type = MPxNode::kDependNode,
                         const MString* classification = NULL);
    MStatus deregisterNode(const MTypeId& typeId);
    MStatus registerFileTranslator(const MString& translatorName, const char* pixmapName,
                                   MCreatorFunction creatorFunction, const char* optionsScriptName = NULL,
                                   const char* defaultOptionsString = NULL, bool requiresFullMel = false);
    MStatus deregisterFileTranslator(const MString& translatorName);
};
