#include "maya/exporter/tone_curve.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <istream>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "maya/exporter/ini_file.h"

namespace kiv {

namespace {

constexpr std::size_t kMaxLineLength = 510;

enum class LineRead { kLine, kEnd, kTooLong };

// Reads one line without its newline (and without the CR of a CR LF ending). Stops reading at
// kMaxLineLength + 1 characters, so a file without newlines is never held in memory.
LineRead readLine(std::istream& in, std::string& line) {
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    if (!buffer) return LineRead::kEnd;
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            return line.empty() ? LineRead::kEnd : LineRead::kLine;
        }
        if (c == '\n') break;
        if (line.size() > kMaxLineLength) return LineRead::kTooLong;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line.size() > kMaxLineLength ? LineRead::kTooLong : LineRead::kLine;
}

// One decimal number of a curve line, the whole token (a leading '+' is accepted as the C
// library accepts it). Trailing characters, such as the NUL bytes of a binary file, make the
// line unreadable rather than silently cutting the number.
std::optional<float> parseNumber(std::string_view token) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    double value = 0.0;
    const char* last = token.data() + token.size();
    const auto [end, error] = std::from_chars(token.data(), last, value);
    if (error != std::errc() || end != last) return std::nullopt;
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
        return std::nullopt;
    }
    return static_cast<float>(value);
}

bool parseEntry(std::string_view line, std::array<float, 3>& entry) {
    int found = 0;
    std::size_t i = 0;
    while (found < 3) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i == line.size()) return false;
        std::size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        const std::optional<float> value = parseNumber(line.substr(i, end - i));
        if (!value) return false;
        entry[found++] = *value;
        i = end;
    }
    return true;
}

// A number as "%f" writes it in the C locale, whatever locale the host process set.
std::string formatFixed(double value) {
    char text[400];  // the longest finite double in fixed notation has 309 + 7 characters
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (error != std::errc()) return "0.000000";
    return std::string(text, end);
}

}  // namespace

std::optional<ToneCurve> parseToneCurve(std::istream& in) {
    std::string line;
    if (readLine(in, line) != LineRead::kLine || line.compare(0, 5, "C = [") != 0) {
        return std::nullopt;
    }
    ToneCurve curve{};
    for (std::array<float, 3>& entry : curve) {
        if (readLine(in, line) != LineRead::kLine || !parseEntry(line, entry)) {
            return std::nullopt;
        }
    }
    if (readLine(in, line) != LineRead::kLine || line.compare(0, 2, "];") != 0) {
        return std::nullopt;
    }
    return curve;
}

std::optional<ToneCurve> readToneCurve(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return parseToneCurve(in);
}

bool writeToneCurveSideFile(const ToneCurveSettings& settings, const std::string& imagePath) {
    if (!settings.useToneCurve) return false;
    const std::optional<ToneCurve> curve = readToneCurve(settings.curveFile);
    if (!curve) return false;

    const std::string sideFile = imagePath + ".attr";
    std::vector<std::pair<std::string, std::string>> keys;
    keys.reserve(curve->size());
    char key[8];
    for (std::size_t n = 0; n < curve->size(); ++n) {
        const std::array<float, 3>& e = (*curve)[n];
        std::snprintf(key, sizeof key, "%03d", static_cast<int>(n));
        keys.emplace_back(key, formatFixed(e[0]) + ',' + formatFixed(e[1]) + ',' +
                                   formatFixed(e[2]));
    }
    if (!writeIniKeys(sideFile, "Curve", keys)) return false;
    return writeIniKeys(sideFile, "Settings", {{"Exposure", formatFixed(settings.exposure)}});
}

}  // namespace kiv
