/*
 * Implements the exposure rules of tone.h. parseExposure turns command flags into
 * ExposureSettings. LogAverage and autoGain turn a picture's lit pixels into a gain toward middle
 * grey. displayValue maps an exposed value either by clipping at 1, or through a filmic curve
 * scaled so that filmicWhite() is 1, followed by sRGB encoding.
 */
#include "render/tone.h"

#include <algorithm>
#include <cmath>

namespace kivhost::render {

namespace {

// A film-like curve with a toe and a shoulder (rational form, parameters of a widely used
// game-engine curve); x is the exposed value times kFilmicBias.
double filmicShape(double x)
{
    const double A = 0.15, B = 0.50, C = 0.10, D = 0.20, E = 0.02, F = 0.30;
    // Subtracting E/F makes the curve pass through zero. At x = 0 the ratio is DE/DF = E/F.
    return ((x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F)) - E / F;
}
constexpr double kFilmicBias = 2.0;
constexpr double kFilmicWhite = 11.2;  // in the curve's own units

double srgbEncode(double v)
{
    if (v <= 0.0031308) return 12.92 * v;
    // The sRGB transfer: linear below the threshold, a 1/2.4 power above it. For example, 0.18
    // encodes to about 0.46.
    return 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

}  // namespace

bool parseExposure(const std::string& command, bool haveStops, double stops, bool haveCurve,
                   const std::string& curve, ExposureSettings& settings, std::string& error)
{
    // Settings start at their defaults, so flags that are not given leave automatic exposure and
    // the Linear curve.
    settings = ExposureSettings();
    if (haveStops) {
        // isfinite rejects NaN and infinities. ±64 itself is accepted.
        if (!std::isfinite(stops) || std::fabs(stops) > 64) {
            error = command + ": the exposure must be a number of stops from -64 to 64.";
            return false;
        }
        settings.automatic = false;
        settings.stops = stops;
    }
    if (haveCurve) {
        if (curve == "linear") {
            settings.curve = ToneCurve::Linear;
        } else if (curve == "filmic") {
            settings.curve = ToneCurve::Filmic;
        } else {
            error = command + ": the tone curve must be \"linear\" or \"filmic\", not \"" + curve + "\".";
            return false;
        }
    }
    return true;
}

// A geometric mean: luminances 0.1 and 0.4 give sqrt(0.04) = 0.2.
double LogAverage::value() const { return count_ ? std::exp(sum_ / double(count_)) : 0.0; }

// Continuing that example, the gain is 0.18 / 0.2 = 0.9.
double autoGain(double logAverage) { return logAverage > 0.0 ? kMiddleGrey / logAverage : 1.0; }

// 11.2 / 2 = 5.6, the exposed value that reaches the curve's white point.
double filmicWhite() { return kFilmicWhite / kFilmicBias; }

double displayValue(double exposed, ToneCurve curve)
{
    // The negated test also sends NaN to 0.
    if (!(exposed > 0.0)) return 0.0;
    if (curve == ToneCurve::Linear) return std::min(exposed, 1.0);
    // Dividing by the curve at its white point maps exposed 5.6 to 1; anything brighter is
    // clamped.
    const double v = filmicShape(exposed * kFilmicBias) / filmicShape(kFilmicWhite);
    return srgbEncode(std::clamp(v, 0.0, 1.0));
}

}  // namespace kivhost::render
