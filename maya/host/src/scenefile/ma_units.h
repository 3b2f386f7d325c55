#pragma once
// Units of the values in a scene file and the attributes they apply to.
#include "core/object.h"

#include <string>

namespace kivhost::scenefile {

// Centimetres per file unit ("centimeter", "cm", "meter" ...); 0 for an unknown name.
double linearUnitFactor(const std::string& name);
// Radians per file unit ("degree", "deg", "radian" ...); 0 for an unknown name.
double angularUnitFactor(const std::string& name);
// Distances the host writes in the file's linear unit (translations, pivots, clipping planes).
bool isLinearAttribute(const Attribute* a);

}  // namespace kivhost::scenefile
