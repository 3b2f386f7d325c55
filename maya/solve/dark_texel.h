#pragma once
// A texel of the illuminance atlas that stays dark, for polygons the solver did not take: they
// keep a complete set of texture coordinates that show no light of their own.
#include <vector>

#include "maya/solve/result_reader.h"
#include "maya/solve/solve_records.h"

namespace kiv::solve {

// The texture coordinates of the centre of a texel of `map` (its texels first in `texels`, top
// row first; v counts from the bottom row) that is zero and has no chart of the polygons (`us`,
// `vs`, polygonSizes corners each) within the chart dilation's reach plus the viewport filter's.
// When the atlas has no such texel, empty rows are added above it: the map grows, its texels
// move down in `texels` and every v is rescaled so the coordinates keep their texels. A map
// whose data do not cover it is left alone (the answer is then 0, 0).
Float2 reserveDarkTexel(MapSize& map, std::vector<float>& texels, std::vector<float>& us,
                        std::vector<float>& vs, const std::vector<int>& polygonSizes,
                        int dilationTexels);

}  // namespace kiv::solve
