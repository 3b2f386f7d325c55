#pragma once
// The export options string of the tolva translator: items "key=value" separated by ';'.
#include <string_view>

namespace kiv {

// True when an "irradiance" item with an integer value of at least 1 is the last "irradiance"
// item; items with other keys, and "irradiance" items without a value, are ignored.
bool parseIrradianceOption(std::string_view options);

}  // namespace kiv
