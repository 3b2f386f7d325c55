#pragma once
// Walks every dependency node of the scene (in creation order), optionally filtered by type.
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <vector>

class MItDependencyNodes {
  public:
    MItDependencyNodes(MFn::Type filter = MFn::kInvalid, MStatus* ReturnStatus = NULL);
    bool isDone(MStatus* ReturnStatus = NULL) const;
    MStatus next();
    MStatus reset(MFn::Type filter = MFn::kInvalid);
    MObject thisNode(MStatus* ReturnStatus = NULL) const;
    MObject item(MStatus* ReturnStatus = NULL) const { return thisNode(ReturnStatus); }

  private:
    std::vector<MObject> nodes_;
    size_t pos_ = 0;
};
