#pragma once
// Irradiance maps of latitude-longitude environment images: every output pixel holds 2 pi times
// the mean of the cosine-weighted radiance samples over the sphere around its direction.
//
// Row i has the latitude (i / (H - 1) - 0.5) pi and column j the longitude j / W 2 pi; a pixel's
// direction is (sin phi cos theta, sin theta, cos phi cos theta). Source rows are thinned
// towards the poles: row k is sampled every trunc(|sin theta_k| W) columns (at least every
// column), so the poles give one sample each. An image of height 1 has no latitude spread and
// its single row lies on the equator (theta 0).
#include <string>

#include "engine/hdri.h"

namespace kiv {

// Latitude of row `row` of an image `height` rows high, in radians.
float irradianceLatitude(int row, int height);
// Column step of a source row whose latitude has the sine `sinTheta`.
int irradianceColumnStep(float sinTheta, int width);
// Number of samples that make every output pixel of a width x height map.
long long irradianceSampleCount(int width, int height);

// The summation written out pixel by pixel, as the reference for the fast path.
void computeIrradiancePlain(const KivHDRI& source, KivHDRI& irradiance);
// The same numbers, bit for bit: longitude sines and cosines computed once, output rows spread
// over the machine's cores, and each sample added to a whole output row at a time. `threads`
// 0 uses every core.
void computeIrradiance(const KivHDRI& source, KivHDRI& irradiance, unsigned threads = 0);

// Reads the RGBE image at `sourcePath` and writes its irradiance map to `destinationPath` with
// the RGBE writer's defaults for a new image. False, and no file written, when the source is
// not a complete RGBE image with texels; false also when the destination cannot be written.
bool generateIrradianceMap(const std::string& sourcePath, const std::string& destinationPath);

}  // namespace kiv
