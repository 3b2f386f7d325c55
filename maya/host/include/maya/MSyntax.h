/*
 * Collects a command's syntax. addFlag records each flag with its short and long names. The other
 * setters record whether the selection is the default object source and whether query and edit
 * modes are supported.
 */
#pragma once
// A command's syntax description (the stand-in parses arguments itself and only keeps the flags).
#include <maya/MStatus.h>
#include <vector>

class MSyntax {
  public:
    // kLastArgType follows every argument type and marks the end of the list.
    enum MArgType { kNoArg, kBoolean, kLong, kDouble, kString, kUnsigned, kDistance, kAngle, kTime, kSelectionItem, kLastArgType };
    enum MObjectFormat { kNone, kStringObjects, kSelectionList, kLastObjectFormat };
    MSyntax() = default;
    MStatus addFlag(const char* shortName, const char* longName, MArgType argType1 = kNoArg,
                    MArgType argType2 = kNoArg, MArgType argType3 = kNoArg);
    MStatus addArg(MArgType argType);
    void useSelectionAsDefault(bool useSelection) { useSelection_ = useSelection; }
    MStatus setObjectType(MObjectFormat format, unsigned int minimumObjects = 0, unsigned int maximumObjects = 0);
    void enableQuery(bool supportsQuery = true) { query_ = supportsQuery; }
    void enableEdit(bool supportsEdit = true) { edit_ = supportsEdit; }

  private:
    struct Flag {
        const char* shortName;
        const char* longName;
        int arity;
    };
    std::vector<Flag> flags_;
    // All three switches stay false until useSelectionAsDefault, enableQuery or enableEdit sets
    // them.
    bool useSelection_ = false, query_ = false, edit_ = false;
};
