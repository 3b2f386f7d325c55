#include "batch/batch_run.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "batch/atlas_image.h"
#include "batch/command_table.h"
#include "batch/interpreter.h"
#include "batch/progress.h"
#include "batch/solution_block.h"
#include "engine/hdri.h"
#include "engine/KivRadiosity.h"

namespace kiv::batch {
namespace {

// Scenes the script created but left behind (not current at the end) are ended too, so that a
// run releases everything it allocated.
void endOtherScenes(BatchState& state) {
    for (void* h : state.created)
        if (h != state.current) KivScene_End(h);
    state.created.clear();
}

// The optional image outputs; they need the solved scene to still be current.
void writeImages(const BatchOptions& options, const AtlasImage& atlas, BatchState& state) {
    if (!options.atlasPath.empty()) {
        if (atlas.width <= 0 || atlas.height <= 0)
            state.warn("the illuminance atlas is empty: '%s' not written", options.atlasPath.c_str());
        else if (!kiv::writeRgbeFile(options.atlasPath.c_str(), atlas.rgb.data(), atlas.width,
                                     atlas.height))
            state.warn("cannot write the atlas image '%s'", options.atlasPath.c_str());
    }
    if (!options.imagePath.empty()) {
        const std::string why = writeAtlasPng(options.imagePath, atlas);
        if (!why.empty())
            state.warn("cannot write the image '%s': %s", options.imagePath.c_str(), why.c_str());
    }
}

}  // namespace

namespace {

// The status of opening the script (0 when it can be read), with the script open on success.
int openScript(const BatchOptions& options, const char* who, std::FILE*& script) {
    const std::string scriptShown = escapeControls(options.scriptPath);
    const std::string resultShown = escapeControls(options.resultPath);
    script = std::fopen(options.scriptPath.c_str(), "r");
    if (script == nullptr) {
        std::fprintf(stderr, "%s: cannot open script '%s': %s\n", who, scriptShown.c_str(),
                     std::strerror(errno));
        return kExitFileError;
    }
    struct stat scriptStat {};
    int status = kExitOk;
    // Opening the result file empties it: when it is the script itself (the same path, a link
    // to it or another name of the same file), the script would be gone before it is read.
    struct stat resultStat {};
    if (fstat(fileno(script), &scriptStat) == 0 && S_ISDIR(scriptStat.st_mode)) {
        std::fprintf(stderr, "%s: cannot read script '%s': it is a directory\n", who,
                     scriptShown.c_str());
        status = kExitFileError;
    } else if (stat(options.resultPath.c_str(), &resultStat) == 0 &&
               resultStat.st_dev == scriptStat.st_dev && resultStat.st_ino == scriptStat.st_ino) {
        std::fprintf(stderr,
                     "%s: the result file '%s' is the script '%s'; refusing to overwrite it\n",
                     who, resultShown.c_str(), scriptShown.c_str());
        status = kExitUsage;
    }
    if (status != kExitOk) {
        std::fclose(script);
        script = nullptr;
    }
    return status;
}

// The ranks whose value is not `expected`, as text ("1, 3").
std::string ranksOtherThan(const std::vector<std::int64_t>& values, std::int64_t expected) {
    std::string text;
    for (std::size_t r = 0; r < values.size(); ++r)
        if (values[r] != expected) text += (text.empty() ? "" : ", ") + std::to_string(r);
    return text;
}

}  // namespace

int runBatch(const BatchOptions& options) {
    const bool shared =
        options.size > 1 && options.gatherPeerValues != nullptr && options.abandonPeers != nullptr;
    const bool lead = options.rank == 0;
    const std::string who =
        shared ? "KivBatch: rank " + std::to_string(options.rank) : std::string("KivBatch");
    const std::string resultShown = escapeControls(options.resultPath);
    std::FILE* script = nullptr;
    const int opened = openScript(options, who.c_str(), script);
    if (shared) {
        // Every process must have the script before any starts: one that cannot read it ends
        // the run for all, before a result file exists.
        const std::vector<std::int64_t> all = options.gatherPeerValues(opened);
        const std::string failed = ranksOtherThan(all, kExitOk);
        if (!failed.empty()) {
            if (script != nullptr) std::fclose(script);
            if (lead)
                std::fprintf(stderr, "KivBatch: rank %s could not read the script; the run was abandoned\n",
                             failed.c_str());
            return opened != kExitOk ? opened : kExitFileError;
        }
    } else if (opened != kExitOk) {
        return opened;
    }
    // Rank 0 writes the result under a temporary name until it is complete; the other ranks
    // write nowhere.
    const std::string resultPath =
        !shared ? options.resultPath : lead ? options.resultPath + ".partial" : "/dev/null";
    std::FILE* result = std::fopen(resultPath.c_str(), "w");
    if (result == nullptr) {
        std::fprintf(stderr, "%s: cannot create result file '%s': %s\n", who.c_str(),
                     escapeControls(resultPath).c_str(), std::strerror(errno));
        std::fclose(script);
        if (shared) options.abandonPeers(kExitFileError);
        return kExitFileError;
    }

    BatchState state;
    state.formFactorMode = options.formFactorMode;
    // The script's problems are reported once, by rank 0; they count on every rank.
    if (!lead) state.diagnostics = nullptr;
    runScript(script, result, state, standardTable());
    if (shared) {
        // Every rank must have built the same scene (a file the script names may be missing on
        // one machine); otherwise their shots would not fit together.
        std::int64_t scene = static_cast<std::int64_t>(state.problems) << 48;
        if (state.current != nullptr)
            scene ^= (static_cast<std::int64_t>(KivSurface_GetInstanceCount()) << 32) ^
                     (static_cast<std::int64_t>(KivLight_GetInstanceCount()) << 24) ^
                     (static_cast<std::int64_t>(KivVertex_GetCount()) << 1) ^ 1;
        const std::vector<std::int64_t> all = options.gatherPeerValues(scene);
        const std::string differ = ranksOtherThan(all, all[0]);
        if (!differ.empty()) {
            if (lead)
                std::fprintf(stderr,
                             "KivBatch: rank %s built another scene from the script than rank 0; "
                             "the run was abandoned\n",
                             differ.c_str());
            std::fclose(script);
            std::fclose(result);
            if (lead) std::remove(resultPath.c_str());
            if (state.current != nullptr) KivScene_End();
            endOtherScenes(state);
            return kExitFailed;
        }
    }
    state.lineNumber = 0;
    ProgressDisplay progress(options.progress ? stderr : nullptr, options.progressChannel);
    if ((options.progress || options.progressChannel != nullptr) && state.current != nullptr)
        progress.attach();
    AtlasImage atlas;
    bool solved = false;
    try {
        solved = writeSolutionBlock(result, state, &atlas);
    } catch (const std::bad_alloc&) {
        progress.finish();
        if (shared) {
            // The other processes wait for this one's share of the next shot: all end.
            std::fprintf(stderr, "%s: the solution ran out of memory; the run was abandoned\n",
                         who.c_str());
            if (lead) {
                std::fclose(result);
                std::remove(resultPath.c_str());
            }
            options.abandonPeers(kExitFailed);
        }
        state.warn("the solution ran out of memory; the result file is incomplete");
    }
    progress.finish();
    if (solved && lead) writeImages(options, atlas, state);

    std::fclose(script);
    const bool writeFailed = std::ferror(result) != 0;
    bool closed = std::fclose(result) == 0 && !writeFailed;
    if (closed && shared && lead && std::rename(resultPath.c_str(), options.resultPath.c_str()) != 0)
        closed = false;
    if (!closed) {
        std::fprintf(stderr, "%s: writing '%s' failed: %s\n", who.c_str(), resultShown.c_str(),
                     std::strerror(errno));
        if (shared && lead) std::remove(resultPath.c_str());
        if (state.current != nullptr) KivScene_End();
        endOtherScenes(state);
        return kExitFileError;
    }
    if (state.current != nullptr) KivScene_End();
    endOtherScenes(state);
    if (state.problems > 0) {
        if (lead) std::fprintf(stderr, "KivBatch: finished with %d script problem(s)\n", state.problems);
        return kExitScriptProblem;
    }
    return kExitOk;
}

}  // namespace kiv::batch
