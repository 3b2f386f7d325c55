#pragma once
// PNG pictures of the renderer and the viewport, written so that a failed write is never
// mistaken for a picture: every write and the close are checked, and a partial file is removed.
#include <cstdint>
#include <string>

namespace kivhost::render {

// Writes width x height pixels of `channels` (3: RGB, 4: RGBA) 8-bit values, rows from the top,
// as a PNG file. On failure the file is removed and error says which file and why, with the
// system's reason ("... cannot write \"out.png\": No space left on device").
bool writePngFile(const std::string& path, int width, int height, int channels, const std::uint8_t* pixels,
                  std::string& error);

}  // namespace kivhost::render
