/*
 * Parses the solver's result text, a run of lines each led by an integer code, into surface
 * indices, illuminance map texels and texture coordinate groups. LineReader splits the text into
 * coded lines. Each read function makes its own pass over the whole text with a fresh reader, so
 * readResult makes up to three passes and stops at the first error, leaving the message in error.
 * findRejectedPolygons then matches the surface indices against the meshes' faces to list the
 * polygons the solver did not take.
 */
#include "maya/solve/result_reader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kiv::solve {
namespace {

// One line of the result file: its code and the text after the code.
struct Line {
    int code = 0;
    std::string_view rest;
    int number = 0;  // 1-based, for messages
};

class LineReader {
  public:
    explicit LineReader(std::string_view text) : text_(text) {}

    // Reads the next line (or piece of an over-long line). False at the end of the text,
    // including a last piece that has no newline.
    bool next(Line& line) {
        // A longer line comes back as several pieces, each parsed for its own code; a
        // 5000-character line gives a 4095-character piece and then the remaining 905.
        constexpr std::size_t kMaxPiece = 4095;
        if (pos_ >= text_.size()) return false;
        const std::size_t limit = std::min(text_.size(), pos_ + kMaxPiece);
        std::size_t end = pos_;
        while (end < limit && text_[end] != '\n') ++end;
        const bool newline = end < text_.size() && text_[end] == '\n';
        // A last piece that reaches the end of the text with no newline ends reading unread, so
        // only lines ending in '\n' are ever returned.
        if (!newline && end >= text_.size()) {
            pos_ = text_.size();
            return false;
        }
        std::string_view piece = text_.substr(pos_, end - pos_);
        // The newline is skipped only when it ended the piece; a piece cut at the limit resumes at
        // the next unread character.
        pos_ = newline ? end + 1 : end;
        ++number_;
        // The code is the first space-separated word, read like atoi.
        std::size_t i = 0;
        while (i < piece.size() && piece[i] == ' ') ++i;
        const std::size_t wordStart = i;
        while (i < piece.size() && piece[i] != ' ') ++i;
        // Only leading digits after an optional sign count, so "12abc" gives 12 and a word with no
        // digits gives 0.
        line.code = leadingInt(piece.substr(wordStart, i - wordStart));
        // Only one space is skipped, so rest may keep further leading blanks; parseInt trims them
        // and strtof skips them.
        if (i < piece.size()) ++i;  // the one space after the code
        line.rest = piece.substr(i);
        line.number = number_;
        return true;
    }

  private:
    static int leadingInt(std::string_view w) {
        std::size_t i = 0;
        bool negative = false;
        if (i < w.size() && (w[i] == '-' || w[i] == '+')) negative = w[i++] == '-';
        long long v = 0;
        // Capping at 2^40 keeps a long digit run from overflowing, and the clamp then maps it into
        // the int range, so "99999999999" gives 2147483647.
        for (; i < w.size() && w[i] >= '0' && w[i] <= '9'; ++i) v = std::min(v * 10 + (w[i] - '0'), 1LL << 40);
        v = negative ? -v : v;
        return static_cast<int>(std::clamp<long long>(v, -2147483647LL - 1, 2147483647LL));
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int number_ = 0;
};

std::string trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return std::string(s.substr(b, e - b));
}

// A whole decimal integer (surrounding blanks allowed) within the range of int.
bool parseInt(std::string_view s, long long& out) {
    const std::string t = trimmed(s);
    if (t.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    // The whole trimmed word must be consumed, so "12x" fails while " 42 " passes.
    if (end != t.c_str() + t.size() || errno == ERANGE) return false;
    // A value such as 3000000000 fits long long but is refused here.
    if (v < -2147483648LL || v > 2147483647LL) return false;
    out = v;
    return true;
}

// Reads up to `count` space-separated finite floats from the text; false when a word is not
// a number or fewer than `count` are present.
bool parseFloats(std::string_view s, int count, float* out) {
    const std::string t(s);
    const char* p = t.c_str();
    for (int k = 0; k < count; ++k) {
        char* end = nullptr;
        errno = 0;
        const float v = std::strtof(p, &end);
        if (end == p || errno == ERANGE || !std::isfinite(v)) return false;
        // A number must be followed by a blank or the end, so "1.5,2" fails; words after the first
        // count numbers are not looked at.
        if (*end != '\0' && *end != ' ' && *end != '\t' && *end != '\r') return false;
        out[k] = v;
        p = end;
    }
    return true;
}

std::string at(const Line& line) { return " (result line " + std::to_string(line.number) + ")"; }

}  // namespace

bool readSurfaceIndices(std::string_view text, std::vector<int>& indices, std::string& error) {
    indices.clear();
    LineReader reader(text);
    Line line;
    while (reader.next(line)) {
        // Code 55 lines give the indices in file order; the first code 72 line ends the scan, so
        // later 55 lines are never read.
        if (line.code == 55) {
            long long v = 0;
            if (!parseInt(line.rest, v)) {
                error = "surface index '" + trimmed(line.rest) + "' is not a number" + at(line);
                return false;
            }
            indices.push_back(static_cast<int>(v));
        }
        if (line.code == 72) break;
    }
    return true;
}

bool readIlluminanceMaps(std::string_view text, std::vector<float>& texels,
                         std::vector<MapSize>& maps, std::string& error) {
    texels.clear();
    maps.clear();
    LineReader reader(text);
    Line line;
    while (reader.next(line)) {
        // A code 187 line starts a header of four following lines read in order; only their text
        // is checked, not their codes.
        if (line.code != 187) continue;
        long long values[4] = {};
        static const char* const kNames[4] = {"width", "height", "number of components",
                                              "created flag"};
        for (int k = 0; k < 4; ++k) {
            if (!reader.next(line)) {
                error = "the result file ends inside the illuminance map header";
                return false;
            }
            if (!parseInt(line.rest, values[k])) {
                error = std::string("illuminance map ") + kNames[k] + " '" + trimmed(line.rest) +
                        "' is not a number" + at(line);
                return false;
            }
        }
        const long long width = values[0], height = values[1], components = values[2];
        // A map whose created flag is 0 is skipped unchecked and adds no texels; its texel lines
        // are left for the outer scan, which passes over them.
        if (values[3] == 0) continue;
        // Each side is at most 65535, so the product cannot overflow long long before it is
        // compared.
        if (width < 0 || height < 0 || width > 65535 || height > 65535 ||
            width * height > kMaxAtlasTexels) {
            error = "illuminance map size " + std::to_string(width) + " x " +
                    std::to_string(height) + " is beyond the solver's limit" + at(line);
            return false;
        }
        if (components != 3) {
            error = "illuminance map has " + std::to_string(components) +
                    " components per texel; 3 are expected" + at(line);
            return false;
        }
        const long long count = width * height;
        for (long long i = 0; i < count; ++i) {
            if (!reader.next(line)) {
                error = "the result file ends after " + std::to_string(i) + " of " +
                        std::to_string(count) + " illuminance map texels";
                return false;
            }
            float rgb[3];
            if (line.code != 399 || !parseFloats(line.rest, 3, rgb)) {
                error = "illuminance map texel " + std::to_string(i) + " is not a line of three numbers" + at(line);
                return false;
            }
            // Texels of all maps go into one flat vector, three floats per texel, in file order.
            texels.insert(texels.end(), rgb, rgb + 3);
        }
        maps.push_back({static_cast<int>(width), static_cast<int>(height)});
    }
    // Only the sizes are ordered, by width, with equal widths keeping file order; the texel vector
    // is not reordered.
    std::stable_sort(maps.begin(), maps.end(),
                     [](const MapSize& a, const MapSize& b) { return a.width < b.width; });
    return true;
}

bool readTextureCoordinates(std::string_view text, std::vector<Float2>& coordinates,
                            std::vector<int>& counts, std::string& error) {
    coordinates.clear();
    counts.clear();
    LineReader reader(text);
    Line line;
    while (reader.next(line)) {
        if (line.code != 197) continue;
        long long count = 0;
        // A negative count is refused along with one that is not a number.
        if (!parseInt(line.rest, count) || count < 0) {
            error = "texture coordinate count '" + trimmed(line.rest) + "' is not a count" + at(line);
            return false;
        }
        if (!reader.next(line)) {
            error = "the result file ends after a texture coordinate count";
            return false;
        }
        long long flag = 0;
        // The line after the count must carry code 199 to be read as the flag; otherwise the count
        // is dropped and scanning goes on after that line.
        if (line.code != 199) continue;
        if (!parseInt(line.rest, flag)) {
            error = "texture coordinate flag '" + trimmed(line.rest) + "' is not a number" + at(line);
            return false;
        }
        // A zero flag drops the group: no count is recorded and its coordinate lines, if any, are
        // passed over by the outer scan.
        if (flag == 0) continue;
        for (long long i = 0; i < count; ++i) {
            if (!reader.next(line)) {
                error = "the result file ends after " + std::to_string(i) + " of " +
                        std::to_string(count) + " texture coordinates of group " +
                        std::to_string(counts.size());
                return false;
            }
            Float2 uv{};
            if (line.code != 399 || !parseFloats(line.rest, 2, uv.data())) {
                error = "texture coordinate " + std::to_string(i) + " of group " +
                        std::to_string(counts.size()) + " is not a line of two numbers" + at(line);
                return false;
            }
            coordinates.push_back(uv);
        }
        // counts[k] is the size of group k, whose coordinates follow those of the earlier groups
        // in coordinates.
        counts.push_back(static_cast<int>(count));
    }
    return true;
}

bool readResult(std::string_view text, ResultData& r, std::string& error) {
    // Each reader clears its own outputs first; after a failure the readers not yet run leave
    // their fields untouched.
    return readSurfaceIndices(text, r.surfaceIndices, error) &&
           readIlluminanceMaps(text, r.texels, r.maps, error) &&
           readTextureCoordinates(text, r.coordinates, r.coordinateCounts, error);
}

// Walks the faces of all meshes in order, taking one surface index for each triangle or quad, so
// the index list must follow the same face order.
std::vector<RejectedPolygon> findRejectedPolygons(const std::vector<MeshFaces>& meshes,
                                                  const std::vector<int>& surfaceIndices) {
    std::vector<RejectedPolygon> rejected;
    long long last = -1;
    std::size_t p = 0;
    for (const MeshFaces& mesh : meshes) {
        for (std::size_t i = 0; i < mesh.vertexCounts.size(); ++i) {
            const int n = mesh.vertexCounts[i];
            // Faces with fewer than 3 or more than 4 vertices take no index and are always listed.
            if (n < 3 || n > 4) {
                rejected.push_back({mesh.name, static_cast<int>(i)});
                continue;
            }
            // A polygon the file has no index for was not taken by the solver.
            if (p >= surfaceIndices.size()) {
                rejected.push_back({mesh.name, static_cast<int>(i)});
                continue;
            }
            const long long f = surfaceIndices[p++];
            // An accepted index may repeat the last accepted one or exceed it by one; -1 or a
            // larger jump rejects the face without moving last. Indices 0, 1, 1, 3 accept the
            // first three faces and reject the fourth, as 3 - 1 = 2, and a first index of 1 is
            // rejected since 1 - (-1) = 2.
            if (f == -1 || f - last > 1)
                rejected.push_back({mesh.name, static_cast<int>(i)});
            else
                last = f;
        }
    }
    return rejected;
}

}  // namespace kiv::solve
