#pragma once
// Reconstruction of smooth light from a solved illuminance atlas.
//
// The atlas holds one chart per polygon: a block of texels whose centres are the polygon's
// sample points, laid on a regular grid over a rectangle that encloses the polygon. Drawn with
// plain linear filtering, that grid shows through: single sample points that caught more or
// less light than their neighbours become star-shaped blotches, shadow edges follow the grid in
// steps, grid points outside a triangle (which the solver fills with unshadowed light, or
// leaves black when no neighbour was lit) bleed into the polygon along its slanted edge, and
// neighbouring polygons that meet along an edge disagree there because each was sampled on its
// own grid.
//
// reconstructCharts works on plain data: the atlas texels, each chart's block and polygon
// outline in texel space, and the edges that charts share. Per chart it
//   1. replaces isolated outliers (a sample far above or below all its neighbours),
//   2. smooths the samples inside the polygon with a small kernel measured in world distances,
//      never reading texels outside the polygon or outside the chart,
//   3. refills the texels outside the polygon by extrapolating from the inside ones,
// and then makes charts that share an edge show the same value along it (their border texels
// are moved towards the mean of both sides' displayed values).
#include <array>
#include <cstddef>
#include <vector>

namespace kiv::charts {

// A point in atlas texel space: x to the right from the atlas's left edge, y down from its top
// edge (the order in which the atlas rows are stored). Texel (column c, row r) covers
// [c, c + 1) x [r, r + 1); its sample sits at its centre (c + 0.5, r + 0.5).
struct TexelPoint {
    double x = 0.0;
    double y = 0.0;
};

struct Chart {
    // The texels the chart owns: columns x .. x + width - 1, stored rows y .. y + height - 1.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // The polygon's corners in texel space, in order (3 or 4 of them).
    std::vector<TexelPoint> outline;
    // World distance between neighbouring sample points along a row and along a column.
    double spacingX = 1.0;
    double spacingY = 1.0;
};

// One polygon edge shared by two charts, given in each chart's texel space with matching ends:
// firstFrom and secondFrom are the same point of the world.
struct SharedEdge {
    int first = -1;
    int second = -1;
    TexelPoint firstFrom, firstTo;
    TexelPoint secondFrom, secondTo;
};

struct ReconstructionOptions {
    bool despeckle = true;
    bool smooth = true;
    bool fillOutside = true;
    bool matchSharedEdges = true;
    // Standard deviation of the weights of the local fit, in sample spacings (the fit reads
    // the 5 x 5 samples around each sample).
    double smoothingSigma = 0.8;
    // A sample counts as an outlier when its brightness lies beyond all of its neighbours' by
    // this factor (darker than the darkest / factor, or brighter than the brightest x factor).
    double outlierFactor = 2.0;
};

struct ReconstructionReport {
    std::size_t chartsUsed = 0;      // charts that fit the atlas
    std::size_t outliers = 0;        // samples replaced as isolated outliers
    std::size_t bordersRepaired = 0; // samples on the outline replaced as too dark
    std::size_t outsideFilled = 0;   // texels outside their polygon, refilled
    std::size_t edgesMatched = 0;    // shared edges whose two sides were matched
};

// Reconstructs the charts of an atlas in place (`components` floats per texel, rows stored from
// the top). Charts that do not fit the atlas and edges that name such charts are skipped; texels
// outside every chart are not touched.
ReconstructionReport reconstructCharts(float* texels, int width, int height, int components,
                                       const std::vector<Chart>& charts,
                                       const std::vector<SharedEdge>& edges,
                                       const ReconstructionOptions& options = {});

// ---- Building the plain data from a solver's result ----

using WorldPoint = std::array<double, 3>;

// One polygon as the solver placed it: its corners' atlas coordinates (u to the right, v up
// from the atlas's bottom edge, both 0 to 1), its corners in the world in the same order, and a
// key that names its material (polygons that share an edge are matched only when their keys
// are equal).
struct PlacedPolygon {
    std::vector<float> u, v;
    std::vector<WorldPoint> corners;
    int material = 0;
};

// The chart of a polygon in an atlas of width x height texels: the block its coordinates span
// (their extremes sit on texel centres), its outline, and its sample spacings (from the map of
// texel space onto the polygon's plane). False when the polygon has fewer than 3 usable corners
// or does not lie on the atlas.
bool chartOfPolygon(const PlacedPolygon& polygon, int width, int height, Chart& chart);

// The edges shared by two polygons of `polygons` (both ends at the same world points, within
// a small fraction of the edge's length) that lie in one plane and have the same material.
// chartIndex[p] is polygon p's chart, or -1 when it has none.
std::vector<SharedEdge> findSharedEdges(const std::vector<PlacedPolygon>& polygons,
                                        const std::vector<int>& chartIndex,
                                        const std::vector<Chart>& charts);

// Fraction of the atlas's texels that belong to a chart (0 for an empty atlas).
double fillRatio(int width, int height, const std::vector<Chart>& charts);

}  // namespace kiv::charts
