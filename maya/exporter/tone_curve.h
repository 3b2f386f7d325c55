#pragma once
// Tone curves (256 red, green, blue entries in a text file) and the ".attr" side file that
// carries a curve and an exposure next to an exported high-dynamic-range image.
#include <array>
#include <iosfwd>
#include <optional>
#include <string>

namespace kiv {

using ToneCurve = std::array<std::array<float, 3>, 256>;

// The curve file: a line beginning with "C = [", 256 lines of three numbers separated by
// blanks, and a line beginning with "];". Lines may end in CR LF. Anything else (a wrong first
// or last line, fewer entries, a line longer than 510 characters, a line without three
// numbers, a token that is not wholly a number, a value that is not a finite float) gives no
// curve. Numbers after the third on a line are ignored.
std::optional<ToneCurve> parseToneCurve(std::istream& in);
std::optional<ToneCurve> readToneCurve(const std::string& path);

// The tone settings of an energy shader node.
struct ToneCurveSettings {
    bool useToneCurve = false;
    std::string curveFile;
    double exposure = 0.0;
};

// Writes "<imagePath>.attr" when the settings ask for a curve and the curve file reads: the
// section "Curve" with the keys 000 to 255 ("r,g,b") and the section "Settings" with the key
// "Exposure". Returns whether the side file was written.
bool writeToneCurveSideFile(const ToneCurveSettings& settings, const std::string& imagePath);

}  // namespace kiv
