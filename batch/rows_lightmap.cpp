#include <cstdlib>

#include "batch/args.h"
#include "batch/command_table.h"
#include "engine/KivRadiosity.h"
#include "engine/lightmap.h"

namespace kiv::batch {
namespace {

// The lightmaps of every surface, within the scene's lightmap budget.
std::string instanciateAll(const char*, BatchState& st) {
    KivLightmap_InstanciateAll();
    long long texels = 0;
    bool missing = false;
    const int n = KivSurface_GetInstanceCount();
    for (int i = 0; i < n; ++i) {
        KivParentSurface* s = KivSurface_GetReference(i);
        if (s == nullptr || !gridFits(s->getWidth(), s->getHeight())) continue;
        texels += static_cast<long long>(s->getWidth()) * s->getHeight();
        if (s->getLightmap() == nullptr) missing = true;
    }
    if (texels > kKivMaxSceneLightmapTexels)
        st.warn("LightmapInstanciateAll: the lightmaps would hold %lld texels, more than the "
                "scene limit of %lld; none were made",
                texels, kKivMaxSceneLightmapTexels);
    else if (missing && KivLightmap_GetNumComponents() >= 3 && KivLightmap_GetNumComponents() <= 4)
        st.warn("LightmapInstanciateAll: out of memory; no lightmaps were made");
    return "";
}

// The tone reproduction writes red, green, blue and, with four, a fourth byte: a lightmap
// holds 3 or 4 bytes per texel. Any other count (or a number that is not a whole one, such
// as 1e30) is reported and the count stays as it was.
std::string setNumComponents(const char* args, BatchState& st) {
    char* end = nullptr;
    const long c = std::strtol(args, &end, 10);
    const bool whole = end != args && (*end == '\0' || *end == ' ');
    if (!whole || (c != 3 && c != 4)) {
        st.warn("LightmapSetNumComponents: %s bytes per texel; lightmaps hold 3 or 4, the count "
                "stays %d",
                whole ? std::to_string(c).c_str() : args, KivLightmap_GetNumComponents());
        return "";
    }
    KivLightmap_SetNumComponents(static_cast<int>(c));
    return "";
}

}  // namespace

void addLightmapRows(CommandTable& t) {
    t.add(180, instanciateAll);
    t.add(181, setNumComponents);
}

}  // namespace kiv::batch
