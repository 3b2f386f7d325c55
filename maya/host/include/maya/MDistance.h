/*
 * Holds a length as a value plus the unit it was given in, defaulting to centimetres, and converts
 * it with as(). The static members convert between the internal unit and the UI unit, and set the
 * UI unit.
 */
#pragma once
// Lengths; the internal unit is the centimetre, the UI unit centimetres unless changed.
#include <maya/MStatus.h>

class MDistance {
  public:
    enum Unit { kInvalid, kInches, kFeet, kYards, kMiles, kMillimeters, kCentimeters, kKilometers, kMeters, kLast };
    MDistance() = default;
    MDistance(double value, Unit unit = kCentimeters) : value_(value), unit_(unit) {}
    double value() const { return value_; }
    Unit unit() const { return unit_; }
    double as(Unit unit) const;
    double asCentimeters() const { return as(kCentimeters); }
    static double internalToUI(double value);
    static double uiToInternal(double value);
    static Unit uiUnit();
    static MStatus setUIUnit(Unit unit);

  private:
    double value_ = 0.0;
    Unit unit_ = kCentimeters;
};
