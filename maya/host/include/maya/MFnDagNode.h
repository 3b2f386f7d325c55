/*
 * Extends MFnDependencyNode for DAG nodes, which can be bound to an object or to a specific
 * MDagPath. It creates nodes under a parent, edits parent and child links, and answers path,
 * instancing, bounding-box, transform and set-membership queries. A node may have several paths.
 * When the set was built from an object, path_ stays empty and the first path stands in for it.
 */
#pragma once
// Function set of DAG nodes: parents, children, paths, bounding box, set membership.
#include <maya/MBoundingBox.h>
#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MMatrix.h>

class MObjectArray;
class MDagPathArray;

class MFnDagNode : public MFnDependencyNode {
  public:
    // The largest unsigned int, used as addChild's default index.
    static const unsigned int kNextPos = 0xffffffffu;
    MFnDagNode() = default;
    MFnDagNode(MObject& object, MStatus* ReturnStatus = NULL);
    MFnDagNode(const MObject& object, MStatus* ReturnStatus = NULL);
    MFnDagNode(const MDagPath& path, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override { return MFn::kDagNode; }
    MStatus setObject(MObject& object) override;
    MStatus setObject(const MObject& object) override;
    // Binding by path keeps that path in path_, so later queries refer to that instance rather
    // than to the first path.
    MStatus setObject(const MDagPath& path);

    // parent defaults to kNullObj; the second overload differs only in taking no name.
    MObject create(const MString& type, const MString& name, const MObject& parent = MObject::kNullObj,
                   MStatus* ReturnStatus = NULL);
    MObject create(const MString& type, const MObject& parent = MObject::kNullObj, MStatus* ReturnStatus = NULL);

    bool isIntermediateObject(MStatus* ReturnStatus = NULL) const;
    MStatus setIntermediateObject(bool isIntermediate);
    MBoundingBox boundingBox(MStatus* ReturnStatus = NULL) const;
    MString fullPathName(MStatus* ReturnStatus = NULL) const;
    MString partialPathName(MStatus* ReturnStatus = NULL) const;
    unsigned int parentCount(MStatus* ReturnStatus = NULL) const;
    MObject parent(unsigned int i, MStatus* ReturnStatus = NULL) const;
    unsigned int childCount(MStatus* ReturnStatus = NULL) const;
    MObject child(unsigned int i, MStatus* ReturnStatus = NULL) const;
    MStatus addChild(MObject& child, unsigned int index = kNextPos, bool keepExistingParents = false);
    MStatus removeChild(MObject& child);
    MStatus getPath(MDagPath& path) const;
    MDagPath dagPath(MStatus* ReturnStatus = NULL) const;
    MStatus getAllPaths(MDagPathArray& paths) const;
    bool isInstanced(bool indirect = true, MStatus* ReturnStatus = NULL) const;
    // total chooses which count is returned; unlike isInstanced's flag, it has no default.
    unsigned int instanceCount(bool total, MStatus* ReturnStatus = NULL) const;
    MMatrix transformationMatrix(MStatus* ReturnStatus = NULL) const;
    // instanceNumber picks the instance whose sets and members are gathered; renderableSetsOnly
    // has no default.
    MStatus getConnectedSetsAndMembers(unsigned int instanceNumber, MObjectArray& sets, MObjectArray& comps,
                                       bool renderableSetsOnly) const;

  protected:
    // The path the set was made with (empty when made from an object: the first path is used).
    MDagPath path_;
    MDagPath pathOrFirst() const;
};
