#pragma once
// Readers of the solver's result file, as plain functions over its text, and the rule that
// finds the polygons the solver did not take.
//
// The result file is read line by line the way the solver writes it: a line is at most 4095
// characters (a longer one is read as several pieces), its code is the first word, the rest is
// the text after that word; a last line without its newline is not used. Everything a reader
// takes from the file is checked: a number that does not parse, a size beyond what the solver
// can produce or data that end early give an error message instead of a guess.
#include <string>
#include <string_view>
#include <vector>

#include "maya/solve/solve_records.h"

namespace kiv::solve {

// The largest illuminance atlas the solver writes, in texels.
inline constexpr long long kMaxAtlasTexels = 1LL << 24;

struct MapSize {
    int width = 0;
    int height = 0;
};

struct ResultData {
    std::vector<int> surfaceIndices;  // one per surface line, -1 for a rejected polygon
    std::vector<float> texels;        // three floats per texel, maps one after another
    std::vector<MapSize> maps;        // ordered by width, equal widths in file order
    std::vector<Float2> coordinates;  // texture coordinates of every group, in file order
    std::vector<int> coordinateCounts;  // per recorded group
};

// Each reader returns false with a message in `error` when the file text is unusable.
bool readSurfaceIndices(std::string_view text, std::vector<int>& indices, std::string& error);
bool readIlluminanceMaps(std::string_view text, std::vector<float>& texels,
                         std::vector<MapSize>& maps, std::string& error);
bool readTextureCoordinates(std::string_view text, std::vector<Float2>& coordinates,
                            std::vector<int>& counts, std::string& error);
// All three readers in turn; stops at the first error.
bool readResult(std::string_view text, ResultData& result, std::string& error);

// The polygon vertex counts of one exported mesh, in polygon order.
struct MeshFaces {
    std::string name;
    std::vector<int> vertexCounts;
};

// Walks the exported meshes' polygons against the surface indices: a polygon that is not a
// triangle or quad, whose index is -1, that skips an index, or for which the file holds no
// index at all is rejected.
std::vector<RejectedPolygon> findRejectedPolygons(const std::vector<MeshFaces>& meshes,
                                                  const std::vector<int>& surfaceIndices);

}  // namespace kiv::solve
