#include "batch/solution_block.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/KivRadiosity.h"
#include "engine/solution.h"

namespace kiv::batch {

void reportRefusedSolution(BatchState& state) {
    const char* status = KivRadiosity_GetStatus();
    if (!isRefusalStatus(status)) return;
    // Without lights or surfaces every energy stays 0 whether the solution runs or not; a
    // failed preparation was reported where it happened.
    if (KivLight_GetInstanceCount() == 0 || KivSurface_GetInstanceCount() == 0 ||
        std::strcmp(status, kStatusSampleLimit) == 0)
        state.note("the solution did not run: %s", status);
    else
        state.warn("the solution did not run: %s", status);
}

namespace {

// The texel lines of texels k0 .. k1 - 1 (three values each, zero past the end of the
// buffer), appended to out.
void formatTexels(const std::vector<float>& buffer, std::size_t k0, std::size_t k1, std::string& out) {
    const std::size_t n = buffer.size();
    char line[256];
    for (std::size_t k = k0; k < k1; ++k) {
        const float a = buffer[3 * k];
        const float b = 3 * k + 1 < n ? buffer[3 * k + 1] : 0.0f;
        const float c = 3 * k + 2 < n ? buffer[3 * k + 2] : 0.0f;
        const int len = std::snprintf(line, sizeof line, "%d %f %f %f\n", 399, a, b, c);
        if (len > 0) out.append(line, std::min(static_cast<std::size_t>(len), sizeof line - 1));
    }
}

// Writes the texel lines of the atlas. Turning floats into text takes a large share of what
// runs on one thread after a solve, so the solver's threads each format a run of texels and
// the runs are written in order: the file is the same for every thread count.
void writeTexels(std::FILE* result, const std::vector<float>& buffer) {
    const std::size_t texels = (buffer.size() + 2) / 3;
    constexpr std::size_t kTexelsPerThread = 4096;
    const std::size_t threads = std::clamp<std::size_t>(
        texels / kTexelsPerThread, 1, static_cast<std::size_t>(std::max(1, KivRadiosity_GetThreadCount())));
    std::vector<std::string> runs(threads);
    auto format = [&](std::size_t t) {
        runs[t].reserve((texels / threads + 1) * 40);
        formatTexels(buffer, texels * t / threads, texels * (t + 1) / threads, runs[t]);
    };
    std::vector<std::thread> others;
    for (std::size_t t = 1; t < threads; ++t) others.emplace_back(format, t);
    format(0);
    for (std::thread& th : others) th.join();
    for (const std::string& run : runs) std::fwrite(run.data(), 1, run.size(), result);
}

}  // namespace

bool writeSolutionBlock(std::FILE* result, BatchState& state, AtlasImage* atlas) {
    if (state.current == nullptr) {
        state.warn("the script leaves no current scene: nothing to solve");
        return false;
    }
    // Scenes the host never sends, but a hand-written script may: solved all the same (to an
    // empty or black result), and said so.
    if (KivSurface_GetInstanceCount() == 0)
        state.note("the scene has no surfaces: there is nothing to light");
    else if (KivSurface_GetInstanceCount2() == 0)
        state.note("every surface is flagged out of the solution (0x04): nothing receives light");
    if (KivLight_GetInstanceCount() == 0 && KivRadiosity_GetEmitterCount() == 0)
        state.note("the scene has no lights: every energy stays 0");
    KivRadiosity_DoSolution();
    reportRefusedSolution(state);
    KivIlluminancemap_Sorting();
    std::fprintf(result, "%d\n", 187);
    const int width = KivIlluminancemap_GetWidth();
    std::fprintf(result, "%d %d\n", 190, width);
    const int height = KivIlluminancemap_GetHeight();
    std::fprintf(result, "%d %d\n", 192, height);
    KivIlluminancemap_SetNumComponents(3);
    const int components = KivIlluminancemap_GetNumComponents();
    std::fprintf(result, "%d %d\n", 194, components);

    // An atlas beyond 4096 x 4096 texels only comes from grids no real scene has (and whose
    // sample points the engine refuses to create): it is reported unfilled instead of
    // allocating gigabytes.
    constexpr long long kMaxAtlasTexels = 1LL << 24;
    const long long texels =
        width > 0 && height > 0 ? static_cast<long long>(width) * static_cast<long long>(height) : 0;
    std::vector<float> buffer;
    KivLong flag = 0;
    if (texels > kMaxAtlasTexels) {
        state.warn("the illuminance atlas would be %d x %d texels; it is not filled", width, height);
    } else {
        buffer.assign(static_cast<std::size_t>(texels) * static_cast<std::size_t>(components > 0 ? components : 0), 0.0f);
        flag = KivIlluminancemap_Create(buffer.data());
    }
    const std::size_t n = buffer.size();
    std::fprintf(result, "%d %" PRId32 "\n", 189, flag);
    if (flag != 0 && n > 0) writeTexels(result, buffer);
    if (atlas != nullptr && flag != 0 && components == 3) {
        atlas->width = width;
        atlas->height = height;
        atlas->rgb = buffer;
    }

    const int groups = KivSurface_GetGroupCount();
    std::fprintf(result, "%d %d\n", 71, groups);
    for (int g = 0; g < groups; ++g) {
        const int count = KivUvmap_GetCountBySurfaceGroup(g);
        std::fprintf(result, "%d %d\n", 197, count);
        std::vector<KivUvw> uv(static_cast<std::size_t>(count > 0 ? count : 0));
        const KivLong ok = KivUvmap_CreateBySurfaceGroup(g, uv.empty() ? nullptr : uv.data());
        std::fprintf(result, "%d %" PRId32 "\n", 199, ok);
        if (ok != 0)
            for (const KivUvw& t : uv) std::fprintf(result, "%d %f %f\n", 399, t.u, t.v);
    }
    return true;
}

}  // namespace kiv::batch
