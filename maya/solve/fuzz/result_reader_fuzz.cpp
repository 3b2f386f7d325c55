// libFuzzer target: the three result-file readers and the rejection rule on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "maya/solve/result_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    kiv::solve::ResultData r;
    std::string error;
    const bool ok = kiv::solve::readResult(text, r, error);
    if (!ok && error.empty()) std::abort();
    if (r.texels.size() % 3 != 0) std::abort();
    if (ok) {
        std::size_t texels = 0;
        for (const auto& m : r.maps) texels += std::size_t(m.width) * std::size_t(m.height) * 3;
        if (texels != r.texels.size()) std::abort();
        std::size_t uv = 0;
        for (int c : r.coordinateCounts) uv += std::size_t(c);
        if (uv != r.coordinates.size()) std::abort();
    }
    // The rejection rule over whatever indices were read, against a small fixed mesh.
    const std::vector<kiv::solve::MeshFaces> meshes{{"a", {4, 3, 5, 4}}, {"b", {3}}};
    const auto rejected = kiv::solve::findRejectedPolygons(meshes, r.surfaceIndices);
    if (rejected.size() > 5) std::abort();
    return 0;
}
