#pragma once
// A file name as the host hands it to translators.
#include <maya/MString.h>

class MFileObject {
  public:
    MFileObject() = default;
    void setRawFullName(const MString& fullName) { full_ = fullName; }
    void setFullName(const MString& fullName) { full_ = fullName; }
    MString fullName() const { return full_; }
    MString rawFullName() const { return full_; }
    MString resolvedFullName() const { return full_; }
    MString expandedFullName() const { return full_; }
    // The file name without its directory, and the directory with its trailing "/".
    MString name() const;
    MString resolvedName() const { return name(); }
    MString path() const;
    MString resolvedPath() const { return path(); }
    MString rawPath() const { return path(); }
    bool exists() const;

  private:
    MString full_;
};
