/*
 * Keeps a command's words as MStrings in call order. Because args_ holds only strings, int and
 * double arguments added with addArg become string entries of the same list. The as* readers then
 * convert the entry at an index.
 */
#pragma once
// The words a command was called with.
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <vector>

class MArgList {
  public:
    static const unsigned int kInvalidArgIndex = 0xffffffffu;
    MArgList() = default;

    unsigned int length(MStatus* ReturnStatus = NULL) const;
    bool asBool(unsigned int index, MStatus* ReturnStatus = NULL) const;
    int asInt(unsigned int index, MStatus* ReturnStatus = NULL) const;
    double asDouble(unsigned int index, MStatus* ReturnStatus = NULL) const;
    MString asString(unsigned int index, MStatus* ReturnStatus = NULL) const;
    unsigned int flagIndex(const char* shortFlag, const char* longFlag = NULL) const;
    MStatus addArg(const MString& arg);
    MStatus addArg(int arg);
    MStatus addArg(double arg);

  private:
    std::vector<MString> args_;
};
