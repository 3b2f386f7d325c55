#pragma once
// Float textures made from the solver's illuminance atlas. The command keeps every texture it
// makes for the life of the process (host nodes refer to them through their handles); the
// textures are registered in the process-wide handle table, and the handle is what the
// description string and the nodes' "floatTexture" attribute carry.
#include <array>
#include <string>
#include <vector>

#include "maya/common/chart_reconstruction.h"
#include "maya/common/texture_handles.h"
#include "maya/solve/result_reader.h"

class KivFloatTexture;

namespace kiv::solve {

struct MadeTexture {
    KivFloatTexture* texture = nullptr;  // owned by the process-wide store
    kiv::textures::Handle handle = 0;
};

// Makes one texture per map, walking the maps in order with a running position into the
// texels. Appends each texture's part to `description` ("DoIt: handle width height components
// max min average"). Returns false with a message when the texels do not cover the maps or
// memory runs out; textures made before the failure stay valid.
bool makeFloatTextures(const std::vector<MapSize>& maps, const std::vector<float>& texels,
                       std::vector<MadeTexture>& made, std::string& description,
                       std::string& error);

// The description text of one texture; `first` selects "DoIt: " over " DoIt: ".
std::string describeTexture(KivFloatTexture& texture, kiv::textures::Handle handle, bool first);

// Texels an atlas chart is widened by: the viewport filters the textures linearly, and
// without them fragments at a chart's border blend in the empty (black) texels beside it.
inline constexpr int kChartDilationTexels = 2;

// One polygon of the exported meshes, in the order of the texture coordinates: its corners in
// the world and a key of its material.
struct PolygonGeometry {
    std::vector<std::array<double, 3>> corners;
    int material = 0;
};

struct FinishReport {
    int width = 0;           // of the last atlas
    int height = 0;
    double fillRatio = 0.0;  // texels inside charts / all texels
    kiv::charts::ReconstructionReport reconstruction;
};

// Prepares an atlas (3 floats per texel) for display. With `reconstruct`, each polygon's chart
// is reconstructed (outliers, smoothing, texels outside the polygon, shared edges; see
// chart_reconstruction.h); then the empty texels around the charts are filled. Polygon p has
// polygonSizes[p] consecutive entries of `coordinates`; `geometry` is empty or has one entry per
// polygon (without it charts are smoothed in texel distances and no edges are matched).
FinishReport finishAtlas(float* texels, int width, int height,
                         const std::vector<Float2>& coordinates,
                         const std::vector<int>& polygonSizes,
                         const std::vector<PolygonGeometry>& geometry, bool reconstruct,
                         const kiv::charts::ReconstructionOptions& options = {});

// finishAtlas for every texture made from the solver's atlas. Runs after the description was
// taken, so the statistics stay those of the solver's texels.
FinishReport finishFloatTextures(const std::vector<MadeTexture>& made,
                                 const std::vector<Float2>& coordinates,
                                 const std::vector<int>& polygonSizes,
                                 const std::vector<PolygonGeometry>& geometry, bool reconstruct);

// The solve's printed step about the atlas's use, e.g.
// "    Atlas 128 x 128: 26.3% of the texels hold charts".
std::string atlasFillMessage(const FinishReport& report);

// Number of textures the process-wide store holds (for tests).
std::size_t storedTextureCount();

}  // namespace kiv::solve
