/*
 * Turns raw pixel bytes into a mean colour, and keeps each successfully read file's colour in a
 * map keyed by file name until clear is called.
 */
#include "maya/solve/texture_colors.h"

namespace kiv::solve {

std::optional<Float3> averagePixelColor(const unsigned char* pixels, unsigned width,
                                        unsigned height, unsigned depth) {
    if (!pixels || width == 0 || height == 0 || depth < 3) return std::nullopt;
    constexpr float kByteScale = 0.003921569f;  // 1/255
    float sum[3] = {0.0f, 0.0f, 0.0f};
    // Widened to size_t before multiplying, so width times height cannot wrap in unsigned
    // arithmetic.
    const std::size_t count = std::size_t(width) * height;
    for (std::size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) sum[c] += float(pixels[i * depth + c]) * kByteScale;
    const float n = float(count);
    return Float3{sum[0] / n, sum[1] / n, sum[2] / n};
}

std::optional<Float3> TextureColorCache::colorOf(const std::string& fileName, const Reader& read) {
    auto it = colors_.find(fileName);
    if (it != colors_.end()) return it->second;
    std::optional<Float3> color = read(fileName);
    if (color) colors_.emplace(fileName, *color);
    return color;
}

}  // namespace kiv::solve
