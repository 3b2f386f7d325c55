#pragma once
// Irradiance maps of latitude-longitude environment images: every output pixel holds the
// cosine-weighted sum of the radiance over the hemisphere around its direction d,
//
//   E(d) = sum over source pixels of L * max(0, e . d) * omega,
//
// with e the source pixel's direction and omega its solid angle.
//
// Row i has the latitude theta = (i / (H - 1) - 0.5) pi and column j the longitude
// phi = j / W 2 pi; a pixel's direction is (sin phi cos theta, sin theta, cos phi cos theta).
// A pixel of row k covers omega_k = (2 pi / W) (pi / (H - 1)) cos theta_k: the rows are the
// nodes of the trapezoid rule over latitude. The end nodes, the pole rows, would weigh nothing
// (cos theta = 0) and the sum would fall short of the integral by about (pi / (H - 1))^2 / 3
// near the poles (1.3 % for 17 rows); they stand instead for the caps of half a row's height
// around the poles, whose solid angle 2 pi (1 - cos(pi / (2 (H - 1)))) their W pixels share.
// A constant radiance of 1 then gives pi within 0.33 % at 33 x 17 and 0.17 % at 64 x 32. An
// image of height 1 has no latitude spread: its single row lies on the equator (theta 0) and
// stands for the whole latitude range (weight pi).
#include <string>

#include "engine/hdri.h"

namespace kiv {

// The sum written out pixel by pixel in double precision: O(W^2 H^2), the reference for the
// fast path (usable up to about 128 x 64).
void computeIrradianceDirect(const KivHDRI& source, KivHDRI& irradiance);

// The same sum in O(W H^2). For a source row k and an output row i the weight
// max(0, a + b cos(phi_m - phi_j)) is positive on one window of columns around j whose width
// depends only on (i, k), so each output pixel takes the row's windowed sums of L, L cos phi
// and L sin phi from prefix sums instead of visiting the row's pixels. Nothing is
// approximated: the result differs from the direct sum by single-precision rounding only.
// Output rows are spread over `threads` threads (0: every core); the result is the same bit
// for bit at every thread count.
void computeIrradiance(const KivHDRI& source, KivHDRI& irradiance, unsigned threads = 0);

// Reads the RGBE image at `sourcePath` and writes its irradiance map to `destinationPath` with
// the RGBE writer's defaults for a new image. False, and no file written, when the source is
// not a complete RGBE image with texels; false also when the destination cannot be written
// completely, with no partial file left and the system's reason in `writeError` (when given;
// it stays empty for an unreadable source).
bool generateIrradianceMap(const std::string& sourcePath, const std::string& destinationPath,
                           std::string* writeError = nullptr);

}  // namespace kiv
