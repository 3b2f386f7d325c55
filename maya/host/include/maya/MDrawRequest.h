#pragma once
// One draw of one object, as the host hands it to a hardware shader node.
#include <maya/MDagPath.h>

class MDrawRequest {
  public:
    MDrawRequest() = default;
    explicit MDrawRequest(const MDagPath& path) : path_(path) {}

    // Path of the object being drawn.
    const MDagPath multiPath() const { return path_; }
    void setMultiPath(const MDagPath& path) { path_ = path; }

  private:
    MDagPath path_;
};
