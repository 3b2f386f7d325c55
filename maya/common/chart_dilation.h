#pragma once
// Dilation of lightmap charts in an atlas image.
//
// An atlas packs rectangular charts and leaves the remaining texels empty (zero). A viewport
// draws it with linear filtering, so fragments near a chart's border blend in the empty
// texels next to it and show dark seams. Filling the empty texels around the charts with the
// values of their nearest chart texels removes that, without changing any chart texel.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kiv::charts {

// Marks the texels covered by polygons of an atlas image width x height (texels in rows from
// the top row, as the atlas buffer is stored; texture coordinate v counts from the bottom
// row). Polygon p has polygonSizes[p] consecutive (u, v) pairs in u and v; each polygon marks
// the texels that its coordinates' bounding rectangle overlaps. Coordinates beyond the
// uvCount given, and coordinates that are not finite, are ignored. Returns width x height
// flags, 1 for a chart texel.
std::vector<std::uint8_t> chartMask(int width, int height, const float* u, const float* v,
                                    std::size_t uvCount, const int* polygonSizes,
                                    std::size_t polygonCount);

// Fills empty texels (mask 0) within `texels` steps of a chart texel: each step gives every
// empty texel that touches a filled one the mean of its filled edge neighbours (or, without
// those, of its filled corner neighbours). texel values are `components` floats each, rows one
// after the other. Chart texels are never written; texels further away stay as they are.
// Returns the number of texels filled; 0 for sizes or a mask that do not fit.
std::size_t dilateCharts(float* image, int width, int height, int components,
                         const std::vector<std::uint8_t>& mask, int texels);

}  // namespace kiv::charts
