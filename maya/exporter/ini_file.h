#pragma once
// A small writer of INI-style profile files: "[section]" lines followed by "key=value" lines.
#include <string>
#include <utility>
#include <vector>

namespace kiv {

// Sets `keys` in `section` of the profile file at `path`, in order: an existing key of the
// section (names compared without regard to ASCII case) gets the new value in place, a new key
// is added after the section's last non-blank line, a missing section is added at the end and
// a missing file is created. Every other line of the file stays as it was. Returns false when
// the file cannot be read or written, and, leaving the file untouched, when a name or value
// could not be read back as written (see iniRefusal); `error` then says why.
bool writeIniKeys(const std::string& path, const std::string& section,
                  const std::vector<std::pair<std::string, std::string>>& keys,
                  std::string* error = nullptr);

// The format has no escapes, so some texts cannot stand in it: a section or key name that is
// empty, has blanks at either end, holds a control character or one of "[", "]" and "=", or
// (a key) starts with ";" or "#" (a comment line); a value with a control character or blanks
// at either end. Returns why `section` or one of `keys` cannot be written, or "" when all can.
std::string iniRefusal(const std::string& section,
                       const std::vector<std::pair<std::string, std::string>>& keys);

}  // namespace kiv
