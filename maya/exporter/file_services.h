#pragma once
// File services of the exporter: output directory and file copies.
#include <string>

namespace kiv {

// The directory part of a file's full name, ending in a path separator ("" for a bare name).
std::string directoryOf(const std::string& fullName);

// Copies `from` to `to`, replacing an existing file. Copying a file onto itself leaves it as it
// is and counts as done. Returns whether `to` now holds the content of `from`.
bool copyFileOverwrite(const std::string& from, const std::string& to);

}  // namespace kiv
