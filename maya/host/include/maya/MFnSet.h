/*
 * Declares the set function set. It reports the set's membership restriction and lists its
 * members, flattened or not. It adds, removes or tests members given either a DAG path with an
 * optional component or a dependency node.
 */
#pragma once
// Function set of sets (shading engines are renderable sets).
#include <maya/MFnDependencyNode.h>

class MSelectionList;

class MFnSet : public MFnDependencyNode {
  public:
    enum Restriction { kNone = 0, kVerticesOnly = 1, kEdgesOnly = 2, kFacetsOnly = 3, kEditPointsOnly = 4, kRenderableOnly = 5 };
    MFnSet() = default;
    MFnSet(MObject& object, MStatus* ReturnStatus = NULL);
    MFnSet(const MObject& object, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override { return MFn::kSet; }
    MStatus setObject(MObject& object) override;
    MStatus setObject(const MObject& object) override;

    Restriction restriction(MStatus* ReturnStatus = NULL) const;
    MStatus getMembers(MSelectionList& members, bool flatten) const;
    MStatus addMember(const MDagPath& path, const MObject& component = MObject::kNullObj);
    MStatus addMember(const MObject& object);
    // Unlike addMember, the component has no default here and must always be passed.
    MStatus removeMember(const MDagPath& path, const MObject& component);
    bool isMember(const MDagPath& path, const MObject& component = MObject::kNullObj, MStatus* ReturnStatus = NULL) const;
    bool isMember(const MObject& object, MStatus* ReturnStatus = NULL) const;
};
