/*
 * Edits one section of a line-based profile file in memory and writes the whole file back.
 * readLines splits the file at '\n', keeping any '\r'. writeIniKeys finds the header with
 * sectionName, then replaces or inserts each key line it finds with keyName, and ends every line
 * with '\n'. Names are compared with sameName. iniRefusal runs before anything is read, so a
 * refused write never touches the file.
 */
#include "maya/exporter/ini_file.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

namespace kiv {

namespace {

// Casting to unsigned char keeps bytes above 0x7f from reaching isspace as negative values, which
// would be undefined.
std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// Compares byte by byte after tolower, so only ASCII letters fold; UTF-8 sequences must match
// exactly.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The name of a "[name]" line, if the line is one.
std::optional<std::string_view> sectionName(std::string_view line) {
    line = trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    // The name lies between '[' and the first ']' and is trimmed, so "[ settings ]" gives
    // "settings"; text after ']' is ignored and "[]" gives an empty name.
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trim(line.substr(1, close - 1));
}

// The key of a "key=value" line, if the line is one (comment lines are not).
std::optional<std::string_view> keyName(std::string_view line) {
    const std::string_view trimmed = trim(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return std::nullopt;
    // '=' is found in the untrimmed line and the text before it is trimmed, so " EXPOSURE = 1.0"
    // gives "EXPOSURE".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return trim(line.substr(0, equals));
}

bool readLines(const std::string& path, std::vector<std::string>& lines) {
    std::error_code error;
    // A missing file reads as zero lines and succeeds, so the writer creates it; only an error
    // from the existence check counts as a failure here.
    if (!std::filesystem::exists(path, error)) return !error;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string content((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    std::size_t start = 0;
    // Splitting only at '\n' leaves a '\r' inside its line, so it is written back unchanged. A
    // final '\n' adds no empty line, and an empty file yields no lines.
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        lines.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

bool isControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above are not control bytes, so UTF-8 text passes.
    return u < 0x20 || u == 0x7f;
}

bool blankAtAnEnd(std::string_view text) {
    return !text.empty() && (std::isspace(static_cast<unsigned char>(text.front())) ||
                             std::isspace(static_cast<unsigned char>(text.back())));
}

// Why `name` cannot be a section or key name, or "" when it can.
std::string nameRefusal(std::string_view name, bool key) {
    if (name.empty()) return "is empty";
    // This runs before the character loop, so a name ending in '\r' is reported as having blanks
    // rather than a control character.
    if (blankAtAnEnd(name)) return "has blanks at an end";
    for (char c : name) {
        if (isControl(c)) return "holds a control character";
        if (c == '[' || c == ']' || c == '=') return std::string("holds \"") + c + '"';
    }
    // Only keys are checked for a leading ';' or '#', because a section line starts with '['.
    if (key && (name.front() == ';' || name.front() == '#')) return "would start a comment";
    return {};
}

// Quotes a name for messages, showing '\n' and '\r' as escapes and other control bytes as '?', so
// the message stays on one line.
std::string shownName(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (isControl(c))
            out += '?';
        else
            out += c;
    }
    return out + '"';
}

}  // namespace

std::string iniRefusal(const std::string& section,
                       const std::vector<std::pair<std::string, std::string>>& keys) {
    // The section is checked first, then each key and its value in order; only the first problem
    // is reported.
    if (std::string why = nameRefusal(section, false); !why.empty())
        return "section name " + shownName(section) + " " + why;
    for (const auto& [key, value] : keys) {
        if (std::string why = nameRefusal(key, true); !why.empty())
            return "key name " + shownName(key) + " " + why;
        // An empty value passes, and a value may hold '=', ';' or '[' because keyName splits at
        // the first '='.
        if (blankAtAnEnd(value)) return "value of " + shownName(key) + " has blanks at an end";
        for (char c : value)
            if (isControl(c)) return "value of " + shownName(key) + " holds a control character";
    }
    return {};
}

bool writeIniKeys(const std::string& path, const std::string& section,
                  const std::vector<std::pair<std::string, std::string>>& keys,
                  std::string* error) {
    if (std::string why = iniRefusal(section, keys); !why.empty()) {
        if (error) *error = path + ": " + why;
        return false;
    }
    std::vector<std::string> lines;
    if (!readLines(path, lines)) {
        if (error) *error = path + ": cannot be read";
        return false;
    }

    // lines.size() marks "not found"; the first matching header wins and any later duplicates are
    // left alone.
    std::size_t header = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::optional<std::string_view> name = sectionName(lines[i]);
        if (name && sameName(*name, section)) {
            header = i;
            break;
        }
    }
    // The appended header sits at the old size, which header already holds, so header now points
    // at it.
    if (header == lines.size()) lines.push_back('[' + section + ']');

    for (const auto& [key, value] : keys) {
        const std::string entry = key + '=' + value;
        // The section runs to the next section line; new keys go after its last non-blank line.
        std::size_t insertAt = header + 1;
        bool replaced = false;
        for (std::size_t i = header + 1; i < lines.size() && !sectionName(lines[i]); ++i) {
            const std::optional<std::string_view> name = keyName(lines[i]);
            if (name && sameName(*name, key)) {
                // The line is rebuilt with the caller's spelling and no '\r'. Only the first
                // matching key is replaced; later duplicates stay.
                lines[i] = entry;
                replaced = true;
                break;
            }
            if (!trim(lines[i]).empty()) insertAt = i + 1;
        }
        // Each key works on the lines as earlier keys left them, so a key repeated in `keys` is
        // inserted once and then replaced.
        if (!replaced) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
    }

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) {
        for (const std::string& line : lines) out << line << '\n';
        out.close();
    }
    // Checked after close, so a failure at open (such as a missing directory) or at the final
    // flush both land here.
    if (!out) {
        if (error) *error = path + ": cannot be written";
        return false;
    }
    return true;
}

}  // namespace kiv
