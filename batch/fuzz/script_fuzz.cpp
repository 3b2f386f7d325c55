// libFuzzer target: whole KivBatch scripts run through the command table, as KivBatch runs
// them, followed by the solution block. Commands that lay sample points, make lightmaps or
// solve are skipped while the scene is beyond a small size, and a solve makes few shots, so
// that one input stays a matter of milliseconds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "batch/command_table.h"
#include "batch/interpreter.h"
#include "batch/solution_block.h"
#include "engine/KivRadiosity.h"
#include "lights/KivStandardLights.h"

namespace {

using namespace kiv::batch;

constexpr long long kMaxPoints = 1500;      // grid points of one kind in the scene
constexpr int kMaxLights = 4;
constexpr long long kMaxSkySamples = 120;   // stack x slice over the environment lights
constexpr int kMaxShots = 3;
// The solution log goes nowhere: no file is written wherever a script points.
char kNoLogDir[] = "/nonexistent-kiv-fuzz/";

std::FILE* sink() {
    static std::FILE* f = std::fopen("/dev/null", "w");
    return f;
}

// Whether the current scene is small enough to lay points, make lightmaps and solve.
bool small() {
    long long direct = 0, indirect = 0;
    const int n = KivSurface_GetInstanceCount();
    for (int i = 0; i < n; ++i) {
        KivParentSurface* s = KivSurface_GetReference(i);
        if (s == nullptr) continue;
        const long long w = s->getWidth(), h = s->getHeight();
        const long long wi = s->getWidthIndirect(), hi = s->getHeightIndirect();
        if (w > 0 && h > 0) direct += w * h;
        if (wi > 0 && hi > 0) indirect += wi * hi;
    }
    if (direct > kMaxPoints || indirect > kMaxPoints) return false;
    const int lights = KivLight_GetInstanceCount();
    if (lights > kMaxLights) return false;
    long long sky = 0;
    for (int i = 0; i < lights; ++i) {
        KivLight* L = KivLight_GetPointer(i);
        if (L != nullptr && L->getType() == kKivHDRILight)
            sky += static_cast<long long>(L->getStack()) * L->getSlice();
    }
    return sky <= kMaxSkySamples;
}

// Runs a solve with the shot limit lowered for the time of the call.
template <class F>
void boundedSolve(F solve) {
    const int shots = KivParameter_GetMaxShootCount();
    if (shots > kMaxShots || shots < 0) KivParameter_SetMaxShootCount(kMaxShots);
    solve();
    KivParameter_SetMaxShootCount(shots);
}

template <int Code>
std::string guarded(const char* args, BatchState& st) {
    if (!small()) return "";
    const Row* row = standardTable().find(Code);
    std::string out;
    if (Code == 204)
        boundedSolve([&] { out = row->fn(args, st); });
    else
        out = row->fn(args, st);
    return out;
}

std::string currentDir(const char* args, BatchState& st) {
    standardTable().find(330)->fn(args, st);
    KivRadiosity_SetCurrentDir(kNoLogDir);
    return "";
}

const CommandTable& fuzzTable() {
    static const CommandTable table = [] {
        CommandTable t = standardTable();
        t.add(180, guarded<180>);
        t.add(202, guarded<202>);
        t.add(204, guarded<204>);
        t.add(274, guarded<274>);
        t.add(330, currentDir);
        return t;
    }();
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 1 << 16) return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::FILE* script = fmemopen(bytes.data(), bytes.size(), "r");
    if (script == nullptr) return 0;
    BatchState state;
    state.diagnostics = sink();
    runScript(script, sink(), state, fuzzTable());
    std::fclose(script);
    state.lineNumber = 0;
    if (state.current != nullptr) {
        KivRadiosity_SetCurrentDir(kNoLogDir);
        if (small()) {
            AtlasImage atlas;
            boundedSolve([&] { writeSolutionBlock(sink(), state, &atlas); });
            // A result with NaN or infinity is as much a fault as a crash.
            for (const float v : atlas.rgb)
                if (!std::isfinite(v)) __builtin_trap();
        }
        KivScene_End();
    }
    for (void* h : state.created)
        if (h != state.current) KivScene_End(h);
    KivScene_MakeCurrent(nullptr);
    return 0;
}
