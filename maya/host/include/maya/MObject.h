#pragma once
// A handle to anything the host knows: a node, an attribute, a component, data, a plug-in.
#include <maya/MFn.h>
#include <maya/MTypes.h>
#include <memory>

namespace kivhost {
class ObjectData;
}

class MObject {
  public:
    MObject() = default;
    MObject(const MObject&) = default;
    MObject& operator=(const MObject&) = default;
    ~MObject() = default;

    bool hasFn(MFn::Type type) const;
    bool isNull() const { return data_ == nullptr; }
    MFn::Type apiType() const;
    const char* apiTypeStr() const;
    bool operator==(const MObject& other) const { return data_ == other.data_; }
    bool operator!=(const MObject& other) const { return data_ != other.data_; }

    // The null object; default out-parameters bind to it and are never written.
    static MObject kNullObj;

    // The stand-in's object behind the handle.
    explicit MObject(std::shared_ptr<kivhost::ObjectData> data) : data_(std::move(data)) {}
    const std::shared_ptr<kivhost::ObjectData>& kivData() const { return data_; }

  private:
    std::shared_ptr<kivhost::ObjectData> data_;
};
