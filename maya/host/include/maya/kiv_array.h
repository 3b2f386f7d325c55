/*
 * Provides KivHostArray, a template backed by a std::vector, and a macro that turns it into a
 * named array class for each element type. set, insert and remove check the index; on a bad index
 * they return kFailure and leave the array unchanged. append, clear, setLength and copy return
 * success unconditionally. operator[] performs no check.
 */
#pragma once
// Shared shape of the host's array classes (length, append, operator[] ...).
#include <maya/MStatus.h>
#include <ostream>
#include <vector>

template <class T>
class KivHostArray {
  public:
    KivHostArray() = default;
    // Fills the array with initialSize copies of initialValue, so (3, 1.5) gives 1.5, 1.5, 1.5.
    KivHostArray(unsigned int initialSize, const T& initialValue = T()) : v_(initialSize, initialValue) {}
    // Copies count elements starting at src, which must point at that many.
    KivHostArray(const T* src, unsigned int count) : v_(src, src + count) {}

    unsigned int length() const { return static_cast<unsigned int>(v_.size()); }
    MStatus append(const T& element) { v_.push_back(element); return MStatus(); }
    MStatus clear() { v_.clear(); return MStatus(); }
    // Growing fills the new entries with T(), and shrinking drops the tail.
    MStatus setLength(unsigned int length) { v_.resize(length); return MStatus(); }
    MStatus set(const T& element, unsigned int index)
    {
        if (index >= v_.size()) return MStatus(MStatus::kFailure);
        v_[index] = element;
        return MStatus();
    }
    MStatus insert(const T& element, unsigned int index)
    {
        // index may equal the length, which appends; any larger index fails.
        if (index > v_.size()) return MStatus(MStatus::kFailure);
        v_.insert(v_.begin() + index, element);
        return MStatus();
    }
    MStatus remove(unsigned int index)
    {
        if (index >= v_.size()) return MStatus(MStatus::kFailure);
        v_.erase(v_.begin() + index);
        return MStatus();
    }
    MStatus copy(const KivHostArray& source) { v_ = source.v_; return MStatus(); }
    // Unchecked, unlike set: index must be below length().
    T& operator[](unsigned int index) { return v_[index]; }
    const T& operator[](unsigned int index) const { return v_[index]; }

    auto begin() { return v_.begin(); }
    auto end() { return v_.end(); }
    auto begin() const { return v_.begin(); }
    auto end() const { return v_.end(); }
    std::vector<T>& vector() { return v_; }
    const std::vector<T>& vector() const { return v_; }

  protected:
    std::vector<T> v_;
};

// The named class inherits every constructor and declares its own default one, so MVectorArray(4)
// or MVectorArray(ptr, n) work as they do on the template.
#define KIVHOST_ARRAY_CLASS(Name, Element)                   \
    class Name : public KivHostArray<Element> {              \
      public:                                                \
        using KivHostArray<Element>::KivHostArray;           \
        Name() = default;                                    \
    };
