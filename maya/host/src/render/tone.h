#pragma once
// Exposure and tone curve of the pictures that render and playblast make from linear light.
//
// Unless a fixed exposure is asked for, each picture gets its own exposure: the log-average
// luminance of its lit pixels is brought to middle grey (the key of photographic tone mapping),
// so a scene lit by a weak light and one lit by the sun both come out readable. The curve then
// turns the exposed values into display values: "linear" clips at white and keeps the values
// as they are (the viewport's own way), "filmic" rolls highlights off smoothly, lifts nothing
// below middle grey and encodes for an sRGB display.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kivhost::render {

enum class ToneCurve { Linear, Filmic };

struct ExposureSettings {
    bool automatic = true;
    double stops = 0.0;  // the fixed exposure when not automatic: values scaled by 2^stops
    ToneCurve curve = ToneCurve::Linear;
};

// Middle grey, the value the log-average luminance of the lit pixels is exposed to.
constexpr double kMiddleGrey = 0.18;

// Reads "-exposure EV" (a fixed exposure from -64 to 64 stops) and "-toneCurve linear|filmic"
// as given to a command; false and error (starting with command) when a value is not usable.
bool parseExposure(const std::string& command, bool haveStops, double stops, bool haveCurve,
                   const std::string& curve, ExposureSettings& settings, std::string& error);

// Rec. 709 luminance of a linear colour.
inline double luminance(double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }

// Accumulates the log-average luminance of lit pixels (luminance above zero).
class LogAverage {
  public:
    void add(double lum)
    {
        if (!(lum > 1e-30) || !(lum < 1e30)) return;
        sum_ += std::log(lum);
        ++count_;
    }
    std::size_t count() const { return count_; }
    // exp of the mean log luminance; 0 when no pixel was lit.
    double value() const;

  private:
    double sum_ = 0.0;
    std::size_t count_ = 0;
};

// The scale that brings a log-average luminance to middle grey (1 when nothing is lit).
double autoGain(double logAverage);

// Display value (0 to 1) of an exposed linear value under the curve.
double displayValue(double exposed, ToneCurve curve);
inline std::uint8_t toByte(double display)
{
    if (!(display > 0.0)) return 0;
    if (display >= 1.0) return 255;
    return static_cast<std::uint8_t>(display * 255.0 + 0.5);
}

// The exposed value that the filmic curve shows as white.
double filmicWhite();

}  // namespace kivhost::render
