/*
 * Turns the solver's flat float array into registered textures, one per map, and later prepares
 * those textures for display. makeFloatTextures copies each map's slice into a new texture,
 * registers it for a handle and gives it to a function-local store, which releases every handle
 * and deletes every texture only when it is itself destroyed. finishAtlas rebuilds a chart per
 * polygon from the texture coordinates, optionally reconstructs the charts, and then dilates them
 * into the empty texels. finishFloatTextures applies it to each made texture after the
 * descriptions have been taken.
 */
#include "maya/solve/float_textures.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <new>

#include "engine/float_texture.h"
#include "maya/common/chart_dilation.h"

namespace kiv::solve {
namespace {

// Owns every texture the command made. The textures outlive each command (nodes keep their
// handles); they go, with their handles, when the plug-in is unloaded or the process ends.
class TextureStore {
  public:
    // Runs when the static store is destroyed: each handle is released before the texture it names
    // is deleted.
    ~TextureStore() {
        for (const MadeTexture& m : items_) {
            kiv::textures::releaseImage(m.handle);
            delete m.texture;
        }
    }
    void keep(const MadeTexture& m) { items_.push_back(m); }
    std::size_t size() const { return items_.size(); }

  private:
    std::vector<MadeTexture> items_;
};

TextureStore& store() {
    static TextureStore instance;
    return instance;
}

}  // namespace

std::string describeTexture(KivFloatTexture& t, kiv::textures::Handle handle, bool first) {
    KivColor mx, mn, av;
    t.GetMaximum(mx);
    t.GetMinimum(mn);
    t.GetAverage(av);
    // snprintf truncates to the buffer rather than writing past it.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%s%" PRId32 " %hu %hu %hu %f %f %f %f %f %f %f %f %f",
                  first ? "DoIt: " : " DoIt: ", handle, t.width, t.height, t.components, mx.r,
                  mx.g, mx.b, mn.r, mn.g, mn.b, av.r, av.g, av.b);
    return buf;
}

bool makeFloatTextures(const std::vector<MapSize>& maps, const std::vector<float>& texels,
                       std::vector<MadeTexture>& made, std::string& description,
                       std::string& error) {
    std::size_t pos = 0;
    for (const MapSize& size : maps) {
        // Three floats per texel; for example, maps of 4 x 2 and 2 x 2 take 24 and then 12 floats,
        // so the texels must hold at least 36.
        const std::size_t n = std::size_t(size.width) * std::size_t(size.height) * 3;
        // The cover test is written as n > size - pos, which cannot wrap because pos never passes
        // texels.size(); a negative size fails first through the short-circuit.
        if (size.width < 0 || size.height < 0 || size.width > 65535 || size.height > 65535 ||
            n > texels.size() - pos) {
            error = "    Error - Illuminancemap data do not cover a " +
                    std::to_string(size.width) + " x " + std::to_string(size.height) + " map\n";
            return false;
        }
        // An empty map still gets one float, so a registered texture never has null data.
        std::unique_ptr<float[]> data(new (std::nothrow) float[n > 0 ? n : 1]);
        if (!data) {
            error = "    Error - Can't Allocate Memory for Illuminancemap\n";
            return false;
        }
        std::unique_ptr<KivFloatTexture> texture(new (std::nothrow) KivFloatTexture);
        if (!texture) {
            error = "    Error - Can't Allocate Memory for KivFloatTexture\n";
            return false;
        }
        std::copy(texels.begin() + std::ptrdiff_t(pos), texels.begin() + std::ptrdiff_t(pos + n),
                  data.get());
        pos += n;
        // Ownership leaves the unique_ptrs only after every check has passed, so each early return
        // frees what this map allocated.
        texture->width = static_cast<std::uint16_t>(size.width);
        texture->height = static_cast<std::uint16_t>(size.height);
        texture->components = 3;
        texture->name[0] = '\0';
        texture->data = data.release();
        texture->ownsData = true;
        texture->dataLength = n;
        texture->SetData();
        MadeTexture m;
        m.texture = texture.release();
        m.handle = kiv::textures::registerImage(m.texture);
        // The store owns the texture; made only lists it for the caller.
        store().keep(m);
        made.push_back(m);
        // description.empty() marks the first part, which gets no leading space.
        description += describeTexture(*m.texture, m.handle, description.empty());
    }
    return true;
}

FinishReport finishAtlas(float* texels, int width, int height,
                         const std::vector<Float2>& coordinates,
                         const std::vector<int>& polygonSizes,
                         const std::vector<PolygonGeometry>& geometry, bool reconstruct,
                         const kiv::charts::ReconstructionOptions& options) {
    FinishReport report;
    // With no texels or an empty map, a zero report is returned and nothing is changed.
    if (texels == nullptr || width <= 0 || height <= 0) return report;
    std::vector<kiv::charts::Chart> charts;
    std::vector<kiv::charts::PlacedPolygon> placed;
    std::vector<int> chartIndex;
    std::size_t next = 0;
    for (std::size_t p = 0; p < polygonSizes.size(); ++p) {
        const int size = polygonSizes[p];
        // A polygon with no corners consumes no coordinates and gets no chartIndex entry.
        if (size <= 0) continue;
        // Stops at the first polygon whose corners run past the coordinates; later polygons get no
        // chart.
        if (next + std::size_t(size) > coordinates.size()) break;
        kiv::charts::PlacedPolygon polygon;
        const bool hasGeometry =
            geometry.size() == polygonSizes.size() && geometry[p].corners.size() == std::size_t(size);
        for (int k = 0; k < size; ++k, ++next) {
            polygon.u.push_back(coordinates[next][0]);
            polygon.v.push_back(coordinates[next][1]);
            // Without geometry the texel grid stands in for the world: spacings of one.
            polygon.corners.push_back(hasGeometry ? geometry[p].corners[std::size_t(k)]
                                                  : std::array<double, 3>{double(coordinates[next][0]) * width,
                                                                          double(coordinates[next][1]) * height, 0.0});
        }
        // Without geometry each polygon gets its own key, -1 - p, so no two polygons share a
        // material.
        polygon.material = hasGeometry ? geometry[p].material : -1 - int(p);
        kiv::charts::Chart chart;
        if (kiv::charts::chartOfPolygon(polygon, width, height, chart)) {
            chartIndex.push_back(int(charts.size()));
            charts.push_back(std::move(chart));
        } else {
            // -1 keeps chartIndex aligned with placed for a polygon whose chart could not be made.
            chartIndex.push_back(-1);
        }
        placed.push_back(std::move(polygon));
    }
    report.width = width;
    report.height = height;
    report.fillRatio = kiv::charts::fillRatio(width, height, charts);
    if (reconstruct) {
        std::vector<kiv::charts::SharedEdge> edges;
        // Shared edges are matched only when there is geometry for every polygon.
        if (geometry.size() == polygonSizes.size())
            edges = kiv::charts::findSharedEdges(placed, chartIndex, charts);
        report.reconstruction = kiv::charts::reconstructCharts(texels, width, height, 3, charts, edges, options);
    }

    std::vector<float> us, vs;
    for (const Float2& uv : coordinates) {
        us.push_back(uv[0]);
        vs.push_back(uv[1]);
    }
    // The mask is built from all coordinates, including any beyond the polygon where the loop
    // stopped.
    const std::vector<std::uint8_t> mask = kiv::charts::chartMask(
        width, height, us.data(), vs.data(), us.size(), polygonSizes.data(), polygonSizes.size());
    // Dilation runs after reconstruction, so it spreads the reconstructed values into the empty
    // texels.
    kiv::charts::dilateCharts(texels, width, height, 3, mask, kChartDilationTexels);
    return report;
}

FinishReport finishFloatTextures(const std::vector<MadeTexture>& made,
                                 const std::vector<Float2>& coordinates,
                                 const std::vector<int>& polygonSizes,
                                 const std::vector<PolygonGeometry>& geometry, bool reconstruct) {
    FinishReport report;
    // The report that is kept belongs to the last texture finished.
    for (const MadeTexture& m : made) {
        KivFloatTexture& t = *m.texture;
        // Textures without data, or without three components, do not fit finishAtlas's layout and
        // are skipped.
        if (t.data == nullptr || t.components != 3) continue;
        report = finishAtlas(t.data, t.width, t.height, coordinates, polygonSizes, geometry,
                             reconstruct);
    }
    return report;
}

std::string atlasFillMessage(const FinishReport& report) {
    char buf[128];
    // fillRatio is a fraction and is printed as a percentage with one decimal, so 0.263 becomes
    // 26.3%.
    std::snprintf(buf, sizeof buf, "    Atlas %d x %d: %.1f%% of the texels hold charts", report.width,
                  report.height, 100.0 * report.fillRatio);
    return buf;
}

std::size_t storedTextureCount() { return store().size(); }

}  // namespace kiv::solve
