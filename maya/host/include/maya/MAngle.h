/*
 * Holds a number together with the unit it was given, zero radians by default. as() and the
 * asRadians and asDegrees shortcuts read the value in another unit. The static functions convert
 * between the internal radians and the unit chosen with setUIUnit.
 */
#pragma once
// Angles; the internal unit is the radian, the UI unit degrees unless changed.
#include <maya/MStatus.h>

class MAngle {
  public:
    enum Unit { kInvalid, kRadians, kDegrees, kAngMinutes, kAngSeconds, kLast };
    MAngle() = default;
    MAngle(double value, Unit unit = kRadians) : value_(value), unit_(unit) {}
    double value() const { return value_; }
    Unit unit() const { return unit_; }
    double as(Unit unit) const;
    double asRadians() const { return as(kRadians); }
    double asDegrees() const { return as(kDegrees); }
    static double internalToUI(double value);
    static double uiToInternal(double value);
    static Unit uiUnit();
    static MStatus setUIUnit(Unit unit);

  private:
    double value_ = 0.0;
    Unit unit_ = kRadians;
};
