/*
 * Declares the base class for plug-in commands. The host calls doIt with the argument list. undoIt
 * and redoIt fail by default, and isUndoable answers false, so an undoable command has to override
 * all three. The static setResult, appendToResult and clearResult calls build the value a command
 * hands back, and the display calls print messages.
 */
#pragma once
// Base of commands defined by plug-ins.
#include <maya/MArgList.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

class MStringArray;
class MIntArray;
class MDoubleArray;

class MPxCommand {
  public:
    MPxCommand() = default;
    virtual ~MPxCommand() = default;
    virtual MStatus doIt(const MArgList& args);
    virtual MStatus undoIt() { return MS::kFailure; }
    virtual MStatus redoIt() { return MS::kFailure; }
    virtual bool isUndoable() const { return false; }
    virtual bool hasSyntax() const { return true; }

    static void setResult(const MString& result);
    static void setResult(const char* result) { setResult(MString(result)); }
    static void setResult(int result);
    // The unsigned value is cast to int, so values above the int range come out negative.
    static void setResult(unsigned int result) { setResult(static_cast<int>(result)); }
    static void setResult(double result);
    static void setResult(bool result);
    static void setResult(const MStringArray& result);
    static void setResult(const MIntArray& result);
    static void setResult(const MDoubleArray& result);
    static void appendToResult(const MString& result);
    static void appendToResult(int result);
    static void appendToResult(double result);
    static void clearResult();
    static void displayInfo(const MString& text);
    static void displayWarning(const MString& text);
    static void displayError(const MString& text);
};
