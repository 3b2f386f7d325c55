/*
 * Holds a list of array elements and a current position pos_ into it, starting at the first
 * element. next and the jump calls move through the list. setClean here does nothing and always
 * reports success.
 */
#pragma once
// A handle to the elements of an array attribute inside a compute.
#include <maya/MDataHandle.h>
#include <maya/MStatus.h>
#include <vector>

class MArrayDataHandle {
  public:
    MArrayDataHandle() = default;
    unsigned int elementCount(MStatus* ReturnStatus = NULL);
    unsigned int elementIndex(MStatus* ReturnStatus = NULL);
    MDataHandle inputValue(MStatus* ReturnStatus = NULL);
    MDataHandle outputValue(MStatus* ReturnStatus = NULL);
    MStatus next();
    MStatus jumpToElement(unsigned int index);
    MStatus jumpToArrayElement(unsigned int position);
    MStatus setClean() { return MStatus(); }

    // logicalIndex may differ from the element's place in the vector; e.g. elements with indices 0
    // and 5 sit at positions 0 and 1.
    struct Element {
        unsigned int logicalIndex;
        MDataHandle handle;
    };
    explicit MArrayDataHandle(std::vector<Element> elements) : elements_(std::move(elements)) {}

  private:
    std::vector<Element> elements_;
    size_t pos_ = 0;
};
