#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kiv::batch {

struct BatchOptions {
    std::string scriptPath;
    std::string resultPath;
    std::string imagePath;  // tone-mapped PNG of the illuminance atlas, when not empty
    std::string atlasPath;  // the illuminance atlas as a Radiance RGBE file, when not empty
    bool progress = false;  // show the solver's progress on stderr
    std::FILE* progressChannel = nullptr;  // machine-readable progress lines, when not null
    int formFactorMode = 0;  // form factor of surface shots: 0 disk, 1 exact
    // Processes of a run under mpirun: this one's rank and their number. Every process runs
    // the script; only rank 0 writes the result (under a temporary name, renamed when
    // complete), the images and the messages about the script.
    int rank = 0;
    int size = 1;
    // With more than one process: every process's value in rank order, and the end of every
    // process of the run with an exit status.
    std::vector<std::int64_t> (*gatherPeerValues)(std::int64_t mine) = nullptr;
    void (*abandonPeers)(int status) = nullptr;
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
