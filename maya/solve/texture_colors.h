#pragma once
// Average colours of the image files that feed a material's diffuse colour, read once per file
// name for the whole export (several materials often share one texture).
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "maya/solve/solve_records.h"

namespace kiv::solve {

// Mean of the first three bytes of every pixel, each scaled to 0..1; nullopt when the image
// has no pixels or fewer than three bytes per pixel.
std::optional<Float3> averagePixelColor(const unsigned char* pixels, unsigned width,
                                        unsigned height, unsigned depth);

class TextureColorCache {
  public:
    // Reads an image file and returns its average colour, nullopt when it cannot be read.
    using Reader = std::function<std::optional<Float3>(const std::string& fileName)>;

    // The cached colour of the file, reading it with `read` the first time. Files that cannot
    // be read are not cached (a later material may find them readable).
    std::optional<Float3> colorOf(const std::string& fileName, const Reader& read);
    void clear() { colors_.clear(); }

  private:
    std::map<std::string, Float3> colors_;
};

}  // namespace kiv::solve
