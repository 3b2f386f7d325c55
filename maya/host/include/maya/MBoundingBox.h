/*
 * An axis-aligned box kept as a min corner, a max corner and an empty flag. expand grows it to
 * take in points or whole boxes.
 */
#pragma once
// An axis-aligned box; empty until a point is added.
#include <maya/MPoint.h>
#include <maya/MStatus.h>

class MMatrix;

class MBoundingBox {
  public:
    MBoundingBox() = default;
    MBoundingBox(const MPoint& corner1, const MPoint& corner2);
    MPoint min() const { return min_; }
    MPoint max() const { return max_; }
    MPoint center() const;
    // All three extents are zero while the box is empty, whatever min_ and max_ hold.
    double width() const { return empty_ ? 0.0 : max_.x - min_.x; }
    double height() const { return empty_ ? 0.0 : max_.y - min_.y; }
    double depth() const { return empty_ ? 0.0 : max_.z - min_.z; }
    bool contains(const MPoint& p) const;
    // Clearing puts both corners back to the default point and marks the box empty again.
    void clear() { empty_ = true; min_ = max_ = MPoint(); }
    void expand(const MPoint& p);
    void expand(const MBoundingBox& b);
    MStatus transformUsing(const MMatrix& m);
    bool isEmpty() const { return empty_; }

  private:
    MPoint min_, max_;
    bool empty_ = true;
};
