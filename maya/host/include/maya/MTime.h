/*
 * Stores a time as a value in a given unit, film by default, rather than converting on
 * construction. as() converts to another unit, and secondsPerUnit gives the conversion factor.
 * Comparisons and arithmetic are declared between any two times, whatever their units. uiUnit and
 * setUIUnit are static, so one UI unit serves the whole class.
 */
#pragma once
// A point in time with a unit; the internal unit is seconds.
#include <maya/MStatus.h>

class MTime {
  public:
    enum Unit {
        // kNTSCFrame and k30FPS share the value 8, so a switch over Unit cannot have a case for
        // each. The unnamed units continue counting from k2FPS = 12.
        kInvalid = 0, kHours, kMinutes, kSeconds, kMilliseconds, kGames = 5, kFilm = 6, kPALFrame = 7,
        kNTSCFrame = 8, k30FPS = 8, kShowScan = 9, kPALField = 10, kNTSCField = 11, k2FPS, k3FPS, k4FPS, k5FPS,
        k6FPS, k8FPS, k10FPS, k12FPS, k16FPS, k20FPS, k40FPS, k75FPS, k80FPS, k100FPS, k120FPS, k125FPS,
        k150FPS, k200FPS, k240FPS, k250FPS, k300FPS, k375FPS, k400FPS, k500FPS, k600FPS, k750FPS, k1200FPS,
        k1500FPS, k2000FPS, k3000FPS, k6000FPS, kUserDef, kLast
    };
    MTime() = default;
    MTime(double value, Unit unit = kFilm) : value_(value), unit_(unit) {}

    double value() const { return value_; }
    Unit unit() const { return unit_; }
    double as(Unit unit) const;
    // Keeps the unit, so MTime(24, kFilm) after setValue(48) means 48 film units.
    MStatus setValue(double value) { value_ = value; return MStatus(); }
    MStatus setUnit(Unit unit);
    static Unit uiUnit();
    static MStatus setUIUnit(Unit unit);
    // Seconds per unit (0 for an unknown unit).
    static double secondsPerUnit(Unit unit);

    bool operator==(const MTime& o) const;
    bool operator!=(const MTime& o) const { return !(*this == o); }
    bool operator<(const MTime& o) const;
    bool operator<=(const MTime& o) const { return !(o < *this); }
    bool operator>(const MTime& o) const { return o < *this; }
    bool operator>=(const MTime& o) const { return !(*this < o); }
    MTime operator+(const MTime& o) const;
    MTime operator-(const MTime& o) const;

  private:
    double value_ = 0.0;
    Unit unit_ = kFilm;
};
