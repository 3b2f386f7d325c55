#pragma once
// Evaluation context of a plug read; the stand-in evaluates at the current time only.
#include <maya/MTime.h>

class MDGContext {
  public:
    MDGContext() = default;
    MDGContext(const MTime& when) : time_(when), normal_(false) {}
    bool isNormal() const { return normal_; }
    MStatus getTime(MTime& time) const { time = time_; return MStatus(); }

    static MDGContext fsNormal;

  private:
    MTime time_;
    bool normal_ = true;
};
