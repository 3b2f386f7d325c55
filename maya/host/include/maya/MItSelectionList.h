/*
 * Declares the selection-list iterator: it keeps its own copy of the list, a type filter and a
 * position, and the private passes and skipFiltered helpers apply that filter to items. setFilter
 * can change the filter after construction.
 */
#pragma once
// Walks a selection list, optionally only the items that support a function-set type.
#include <maya/MSelectionList.h>

class MItSelectionList {
  public:
    enum selItemType { kUnknownItem = -1, kDagSelectionItem = 0, kAnimSelectionItem, kDNselectionItem, kPlugSelectionItem };
    MItSelectionList(const MSelectionList& list, MFn::Type filter = MFn::kInvalid, MStatus* ReturnStatus = NULL);

    bool isDone(MStatus* ReturnStatus = NULL);
    MStatus next();
    MStatus reset();
    MStatus setFilter(MFn::Type filter);
    MStatus getDagPath(MDagPath& path, MObject& component);
    MStatus getDagPath(MDagPath& path);
    MStatus getDependNode(MObject& node);
    MStatus getPlug(MPlug& plug);
    bool hasComponents(MStatus* ReturnStatus = NULL) const;
    selItemType itemType(MStatus* ReturnStatus = NULL);
    MStatus getStrings(MStringArray& strings);

  private:
    void skipFiltered();
    bool passes(const MSelectionList::Item& item) const;
    MSelectionList list_;
    MFn::Type filter_;
    unsigned int pos_ = 0;
};
