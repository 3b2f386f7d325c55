#pragma once
#include <cstdio>
#include <string>

namespace kiv::batch {

struct BatchOptions {
    std::string scriptPath;
    std::string resultPath;
    std::string imagePath;  // tone-mapped PNG of the illuminance atlas, when not empty
    std::string atlasPath;  // the illuminance atlas as a Radiance RGBE file, when not empty
    bool progress = false;  // show the solver's progress on stderr
    std::FILE* progressChannel = nullptr;  // machine-readable progress lines, when not null
    int formFactorMode = 0;  // form factor of surface shots: 0 disk, 1 exact
};

// Exit statuses of a run.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFileError = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitScriptProblem = 3;
inline constexpr int kExitFailed = 4;  // the run was abandoned (out of memory)

// Runs a whole batch job: executes the script, solves, writes the result file and ends the
// scene. Returns the exit status.
int runBatch(const BatchOptions& options);

}  // namespace kiv::batch
