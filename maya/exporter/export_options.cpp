#include "maya/exporter/export_options.h"

#include <cctype>
#include <string>
#include <vector>

namespace kiv {

namespace {

// Splits at `separator` and drops empty pieces, as the host's string split does.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// The integer value of a text as the host reads it: leading blanks, a sign and the digits
// that follow; anything else ends the number, and no digits give 0. Saturates instead of
// overflowing.
long long leadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        if (value < 1'000'000'000'000LL) value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

}  // namespace

bool parseIrradianceOption(std::string_view options) {
    bool irradiance = false;
    for (const std::string_view item : split(options, ';')) {
        const std::vector<std::string_view> pair = split(item, '=');
        if (pair.size() >= 2 && pair[0] == "irradiance") {
            irradiance = leadingInteger(pair[1]) >= 1;
        }
    }
    return irradiance;
}

}  // namespace kiv
