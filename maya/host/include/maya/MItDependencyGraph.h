#pragma once
// Walks the dependency graph from a node or a plug, up- or downstream, through connections.
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <vector>

class MItDependencyGraph {
  public:
    enum Direction { kDownstream = 0, kUpstream = 1 };
    enum Traversal { kDepthFirst = 0, kBreadthFirst = 1 };
    enum Level { kNodeLevel = 0, kPlugLevel = 1 };

    MItDependencyGraph(MPlug& rootPlug, MFn::Type filter = MFn::kInvalid, Direction direction = kDownstream,
                       Traversal traversal = kDepthFirst, Level level = kPlugLevel, MStatus* ReturnStatus = NULL);
    MItDependencyGraph(MObject& rootNode, MFn::Type filter = MFn::kInvalid, Direction direction = kDownstream,
                       Traversal traversal = kDepthFirst, Level level = kNodeLevel, MStatus* ReturnStatus = NULL);

    MObject currentItem(MStatus* ReturnStatus = NULL);
    MObject thisNode(MStatus* ReturnStatus = NULL) { return currentItem(ReturnStatus); }
    MPlug thisPlug(MStatus* ReturnStatus = NULL);
    MPlug previousPlug(MStatus* ReturnStatus = NULL);
    bool isDone(MStatus* ReturnStatus = NULL);
    MStatus next();
    MStatus reset();
    MObject rootNode(MStatus* ReturnStatus = NULL);
    void disablePruningOnFilter();
    void enablePruningOnFilter();
    bool isPruningOnFilter(MStatus* ReturnStatus = NULL) { (void)ReturnStatus; return pruning_; }
    MStatus setCurrentFilter(MFn::Type filter);

  private:
    struct Item {
        MObject node;
        MPlug plug;      // the plug of node through which the walk reached it
        MPlug previous;  // the plug on the other side of that connection
    };
    void build();
    MObject rootNode_;
    MPlug rootPlug_;
    bool fromPlug_;
    MFn::Type filter_;
    Direction direction_;
    Traversal traversal_;
    Level level_;
    bool pruning_ = true;
    std::vector<Item> items_;
    size_t pos_ = 0;
};
