/*
 * Declares the DAG iterator: the traversal type and type filter are fixed by the constructor, and
 * the iterator keeps a vector of paths with a cursor into it. item() is the same call as
 * currentItem().
 */
#pragma once
// Walks every path of the DAG below the world, depth- or breadth-first, optionally filtered.
#include <maya/MDagPath.h>
#include <vector>

class MItDag {
  public:
    enum TraversalType { kInvalidType = 0, kDepthFirst = 1, kBreadthFirst = 2 };
    MItDag(TraversalType type = kDepthFirst, MFn::Type filter = MFn::kInvalid, MStatus* ReturnStatus = NULL);
    ~MItDag();

    bool isDone(MStatus* ReturnStatus = NULL) const;
    MStatus next();
    MStatus reset();
    MStatus getPath(MDagPath& path) const;
    MObject currentItem(MStatus* ReturnStatus = NULL);
    MObject item(MStatus* ReturnStatus = NULL) { return currentItem(ReturnStatus); }
    MString fullPathName(MStatus* ReturnStatus = NULL) const;
    MString partialPathName(MStatus* ReturnStatus = NULL) const;
    unsigned int depth(MStatus* ReturnStatus = NULL) const;
    void prune();
    // ReturnStatus is never written; the cast only silences an unused-parameter warning.
    TraversalType getType(MStatus* ReturnStatus = NULL) const { (void)ReturnStatus; return type_; }

  private:
    void build();
    TraversalType type_;
    MFn::Type filter_;
    std::vector<MDagPath> paths_;
    size_t pos_ = 0;
};
