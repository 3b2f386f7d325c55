/*
 * Keeps selected items in order in a vector of Item records, each with a node, DAG path, component
 * and plug. The add overloads append DAG paths, dependency nodes, name matches or plugs. merge
 * combines another list according to a MergeStrategy. The index-based getters read an entry back
 * as a node, a path or a plug.
 */
#pragma once
// A list of selected objects: DAG paths (with components), dependency nodes and plugs.
#include <maya/MDagPath.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <vector>

class MStringArray;

class MSelectionList {
  public:
    enum MergeStrategy { kMergeNormal = 0, kXORWithList, kRemoveFromList };
    MSelectionList() = default;

    // The defaults differ: a plug added below merges with existing entries unless told otherwise,
    // while paths and objects do not.
    MStatus add(const MDagPath& path, const MObject& component = MObject::kNullObj, bool mergeWithExisting = false);
    MStatus add(const MObject& object, bool mergeWithExisting = false);
    MStatus add(const MString& matchString, bool searchChildNamespacesToo = false);
    MStatus add(const MPlug& plug, bool mergeWithExisting = true);
    MStatus toggle(const MDagPath& path, const MObject& component);
    MStatus merge(const MSelectionList& other, MergeStrategy strategy = kMergeNormal);
    MStatus remove(unsigned int index);
    MStatus clear();
    bool isEmpty(MStatus* ReturnStatus = NULL) const;
    unsigned int length(MStatus* ReturnStatus = NULL) const;
    MStatus getDependNode(unsigned int index, MObject& node) const;
    MStatus getDagPath(unsigned int index, MDagPath& path, MObject& component = MObject::kNullObj) const;
    MStatus getPlug(unsigned int index, MPlug& plug) const;
    MStatus getSelectionStrings(MStringArray& strings) const;
    bool hasItem(const MDagPath& path, const MObject& component = MObject::kNullObj, MStatus* ReturnStatus = NULL) const;
    bool hasItem(const MObject& object, MStatus* ReturnStatus = NULL) const;

    struct Item {
        MObject node;
        MDagPath path;  // empty for a dependency node that is not in the DAG
        MObject component;
        MPlug plug;
    };
    // Returns the stored vector itself rather than a copy, so the reference reflects later changes
    // to the list.
    const std::vector<Item>& kivItems() const { return items_; }

  private:
    std::vector<Item> items_;
};
