// libFuzzer target: the tone-curve reader on arbitrary bytes. A curve that reads must hold
// only finite values and must read the same way a second time.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "maya/exporter/tone_curve.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    std::istringstream in(input);
    const std::optional<kiv::ToneCurve> curve = kiv::parseToneCurve(in);
    if (!curve) return 0;
    for (const auto& entry : *curve) {
        for (float value : entry) {
            if (!std::isfinite(value)) std::abort();
        }
    }
    std::istringstream again(input);
    if (kiv::parseToneCurve(again) != curve) std::abort();
    return 0;
}
