// Unit names of the scene format.
#include "scenefile/ma_units.h"

#include <cmath>

namespace kivhost::scenefile {

double linearUnitFactor(const std::string& name)
{
    static const std::pair<const char*, double> kUnits[] = {
        {"millimeter", 0.1}, {"mm", 0.1},  {"centimeter", 1},  {"cm", 1},      {"meter", 100},
        {"m", 100},          {"kilometer", 1e5}, {"km", 1e5},  {"inch", 2.54}, {"in", 2.54},
        {"foot", 30.48},     {"ft", 30.48}, {"yard", 91.44},   {"yd", 91.44},  {"mile", 160934.4},
        {"mi", 160934.4}};
    // Exact, case-sensitive match against the table of centimetres per unit; for example "ft"
    // gives 30.48, so 2 ft is 60.96 cm.
    for (auto& [n, f] : kUnits)
        if (name == n) return f;
    return 0;
}

double angularUnitFactor(const std::string& name)
{
    // For example, 90 degrees times pi/180 gives pi/2 radians; minutes and seconds are 1/60 and
    // 1/3600 of a degree.
    if (name == "degree" || name == "deg") return M_PI / 180.0;
    if (name == "radian" || name == "rad") return 1.0;
    if (name == "minute" || name == "min") return M_PI / (180.0 * 60.0);
    if (name == "second" || name == "sec") return M_PI / (180.0 * 3600.0);
    return 0;
}

bool isLinearAttribute(const Attribute* a)
{
    static const char* const kNames[] = {"translate",  "rotatePivot",      "scalePivot",
                                         "rotatePivotTranslate", "scalePivotTranslate", "nearClipPlane",
                                         "farClipPlane", "centerOfInterest", "focusDistance",
                                         "orthographicWidth"};
    // Walks up the parent chain, so a child attribute whose parent has one of these long names
    // also counts as linear.
    for (const Attribute* x = a; x != nullptr; x = x->parent)
        for (const char* n : kNames)
            if (x->longName == n) return true;
    return false;
}

}  // namespace kivhost::scenefile
