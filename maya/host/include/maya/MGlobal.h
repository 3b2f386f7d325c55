/*
 * Declares MGlobal, a class of static functions only, for host-wide services: running MEL commands
 * and script files, printing info, warnings and errors, and reading or changing the active
 * selection. executeCommand is overloaded on the result type; it writes the result by reference
 * and returns the status. executeCommandStringResult instead returns the string and reports status
 * through a pointer.
 */
#pragma once
// Host-wide services: MEL, script output, the active selection.
#include <maya/MStatus.h>
#include <maya/MString.h>

class MStringArray;
class MIntArray;
class MDoubleArray;
class MSelectionList;
class MObjectArray;
class MDagPath;
class MObject;

class MGlobal {
  public:
    enum MMayaState { kInteractive, kBatch, kLibraryApp, kBaseUIMode };
    // How setActiveSelectionList and selectByName combine their items with the current selection;
    // the first replaces it by default, the second adds to it.
    enum ListAdjustment { kReplaceList, kXORWithList, kAddToList, kRemoveFromList, kAddToHeadOfList };

    static MMayaState mayaState(MStatus* ReturnStatus = NULL);
    // A constant compiled into the header, not queried from the running host.
    static int apiVersion() { return 201900; }

    // displayEnabled and undoEnabled default to false in every overload, so callers opt in to
    // either.
    static MStatus executeCommand(const MString& command, bool displayEnabled = false, bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, MString& result, bool displayEnabled = false,
                                  bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, int& result, bool displayEnabled = false,
                                  bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, double& result, bool displayEnabled = false,
                                  bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, MStringArray& result, bool displayEnabled = false,
                                  bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, MIntArray& result, bool displayEnabled = false,
                                  bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, MDoubleArray& result, bool displayEnabled = false,
                                  bool undoEnabled = false);
    static MString executeCommandStringResult(const MString& command, bool displayEnabled = false,
                                              bool undoEnabled = false, MStatus* ReturnStatus = NULL);
    static MStatus sourceFile(const MString& fileName);

    static void displayInfo(const MString& text);
    static void displayWarning(const MString& text);
    static void displayError(const MString& text);

    static MStatus getActiveSelectionList(MSelectionList& dest, bool orderedSelectionIfAvailable = false);
    static MStatus setActiveSelectionList(const MSelectionList& src, ListAdjustment mode = kReplaceList);
    static MStatus clearSelectionList();
    static MStatus selectByName(const MString& name, ListAdjustment mode = kAddToList);
    static MStatus getSelectionListByName(const MString& name, MSelectionList& list);
    static MStatus getAssociatedSets(const MSelectionList& list, MObjectArray& sets);
};
