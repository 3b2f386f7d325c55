// KivBatch: runs a command script against the radiosity engine, solves and writes the result.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_run.h"
#include "batch/peers.h"
#include "engine/api/radiosity_api.h"

namespace {

// Appended to every usage error and, through the "%s" in printHelp, to the help text, so the
// one-line synopsis is kept in a single place.
const char* const kUsage = "usage: KivBatch [options] SCRIPT RESULT\n";

// Writes to stdout rather than stderr; the caller then returns kExitOk, so asking for help is
// never an error.
void printHelp() {
    std::printf(
        "%s\n"
        "Executes the command script SCRIPT line by line against the radiosity engine, writes\n"
        "one result line per executed line to RESULT, then solves the scene and appends the\n"
        "illuminance atlas and each surface group's texture coordinates.\n\n"
        "Options:\n"
        "  --image PATH       also write the atlas, tone-mapped, as a PNG picture\n"
        "  --atlas PATH       also write the atlas as a Radiance RGBE (.hdr) image\n"
        "  --progress         show the solver's progress on stderr (default on a terminal)\n"
        "  --quiet            do not show progress\n"
        "  --progress-fd N    write machine-readable progress lines to file descriptor N:\n"
        "                     \"progress FRACTION SHOTS CONVERGENCE ELAPSED LEFT PHASE\" a few\n"
        "                     times a second, and \"result SHOTS INDIRECT_SHOTS CONVERGENCE\n"
        "                     TARGET LIMIT\" at the end (seconds; -1 when not known)\n"
        "  --threads N        solve with N threads (default: one per processor core); the\n"
        "                     results are the same for every N\n"
        "  --mpi-stats        report what this process sent to and received from the other\n"
        "                     processes of an mpirun run, the time spent doing so and the\n"
        "                     time spent waiting for them (measured with extra barriers)\n"
        "  --form-factor M    form factor of surface shots: disk (the default) or exact,\n"
        "                     the exact one of each sample cell: slower, keeps the energy\n"
        "                     the disk loses where surfaces meet\n"
        "  --help             show this help and exit\n"
        "  --version          show the version and exit\n\n"
        "Under mpirun (mpirun -np N KivBatch [options] SCRIPT RESULT) N processes solve the\n"
        "scene together, each with its --threads; rank 0 alone writes RESULT, the log and the\n"
        "images, the same as one process would. A process that fails ends the whole run.\n\n"
        "Exit status: 0 success, 1 a file could not be opened or written, 2 wrong usage\n"
        "(also a result file that is the script itself), 3 the script had problems (reported\n"
        "on stderr), 4 the run was abandoned (out of memory).\n",
        kUsage);
}

}  // namespace

namespace {

// Parses argv in order and returns an exit status instead of exiting, so main can still call
// leavePeers; options and the two positional paths may come in any order, and the first bad option
// returns kExitUsage before any file or engine work.
int run(int argc, char** argv, const kiv::batch::Peers& peers) {
    kiv::batch::BatchOptions options;
    bool trafficReport = false;
    std::vector<std::string> positional;
    int progress = -1;  // -1: decide by whether stderr is a terminal
    int threads = static_cast<int>(std::thread::hardware_concurrency());
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // Options before this one have already been parsed, but anything after it is not checked:
        // "--help --bogus" still succeeds.
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            printHelp();
            return kiv::batch::kExitOk;
        }
        if (std::strcmp(a, "--version") == 0) {
            std::printf("KivBatch %s\n", KIV_VERSION);
            return kiv::batch::kExitOk;
        }
        if (std::strcmp(a, "--image") == 0 || std::strcmp(a, "--atlas") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "KivBatch: %s needs a path\n%s", a, kUsage);
                return kiv::batch::kExitUsage;
            }
            (a[2] == 'i' ? options.imagePath : options.atlasPath) = argv[++i];
            continue;
        }
        if (std::strcmp(a, "--threads") == 0) {
            char* end = nullptr;
            // The whole word must be a number: "4x" leaves end on 'x' and is refused, and so are 0
            // and 300; a missing value yields 0 and fails the same test.
            const long n = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
            if (i + 1 >= argc || end == argv[i + 1] || *end != '\0' || n < 1 || n > 256) {
                std::fprintf(stderr, "KivBatch: --threads needs a number from 1 to 256\n%s",
                             kUsage);
                return kiv::batch::kExitUsage;
            }
            threads = static_cast<int>(n);
            ++i;
            continue;
        }
        if (std::strcmp(a, "--form-factor") == 0) {
            // A missing value becomes "", which matches neither mode and so reports the usage
            // error.
            const char* m = i + 1 < argc ? argv[i + 1] : "";
            if (std::strcmp(m, "disk") != 0 && std::strcmp(m, "exact") != 0) {
                std::fprintf(stderr, "KivBatch: --form-factor needs 'disk' or 'exact'\n%s",
                             kUsage);
                return kiv::batch::kExitUsage;
            }
            options.formFactorMode = m[0] == 'e' ? 1 : 0;
            ++i;
            continue;
        }
        if (std::strcmp(a, "--progress-fd") == 0) {
            char* end = nullptr;
            const long fd = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : -1;
            std::FILE* channel = nullptr;
            // The descriptor must already be open, since fdopen fails on a closed one and that
            // failure is reported here as a usage error.
            if (i + 1 < argc && end != argv[i + 1] && *end == '\0' && fd >= 0 && fd <= 1024)
                channel = fdopen(static_cast<int>(fd), "w");
            if (channel == nullptr) {
                std::fprintf(stderr, "KivBatch: --progress-fd needs an open file descriptor\n%s",
                             kUsage);
                return kiv::batch::kExitUsage;
            }
            options.progressChannel = channel;
            ++i;
            continue;
        }
        if (std::strcmp(a, "--mpi-stats") == 0) {
            trafficReport = true;
            // Counting is switched on while the options are parsed, so every exchange made later
            // by runBatch is measured.
            kiv::batch::measurePeerTraffic();
            continue;
        }
        if (std::strcmp(a, "--progress") == 0 || std::strcmp(a, "--quiet") == 0) {
            // The third character is 'p' for --progress and 'q' for --quiet; whichever comes last
            // wins.
            progress = a[2] == 'p' ? 1 : 0;
            continue;
        }
        if (std::strcmp(a, "--") == 0) {
            // After "--", every remaining word is a path, even one that begins with "--".
            for (++i; i < argc; ++i) positional.emplace_back(argv[i]);
            break;
        }
        // Only double-dash words are options; a word such as "-x" (anything but "-h") falls
        // through and is taken as a path.
        if (a[0] == '-' && a[1] == '-') {
            std::fprintf(stderr, "KivBatch: unknown option '%s'\n%s", a, kUsage);
            return kiv::batch::kExitUsage;
        }
        positional.emplace_back(a);
    }
    // Fewer or more than two paths prints only the synopsis, with no other message.
    if (positional.size() != 2) {
        std::fputs(kUsage, stderr);
        return kiv::batch::kExitUsage;
    }
    options.scriptPath = positional[0];
    options.resultPath = positional[1];
    // With neither --progress nor --quiet, progress is shown only when stderr is a terminal; with
    // "--progress --quiet", progress ends as 0, so it is off.
    options.progress = progress == -1 ? isatty(STDERR_FILENO) != 0 : progress == 1;
    options.rank = peers.rank;
    options.size = peers.size;
    // runBatch reaches the other processes only through these two pointers.
    options.gatherPeerValues = &kiv::batch::gatherPeerValues;
    options.abandonPeers = &kiv::batch::abandonPeers;
    if (peers.rank != 0) {
        // Progress is shown by rank 0 alone.
        options.progress = false;
        options.progressChannel = nullptr;
    }
    // Set before runBatch so that the solve uses the requested count; every rank applies its own
    // --threads.
    KivRadiosity_SetThreadCount(threads);
    // Nothing the engine, the lights or a file stream throws ends the program unannounced; in
    // a run of several processes it ends all of them.
    const std::string who =
        peers.size > 1 ? "KivBatch: rank " + std::to_string(peers.rank) : std::string("KivBatch");
    // Stays kExitFailed when runBatch throws, so a caught exception still ends with a failing
    // status.
    int status = kiv::batch::kExitFailed;
    try {
        status = kiv::batch::runBatch(options);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "\n%s: out of memory; the run was abandoned\n", who.c_str());
        // With more than one process, the others are told to stop as well, so they do not wait on
        // this one.
        if (peers.size > 1) kiv::batch::abandonPeers(kiv::batch::kExitFailed);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "\n%s: the run was abandoned: %s\n", who.c_str(), e.what());
        if (peers.size > 1) kiv::batch::abandonPeers(kiv::batch::kExitFailed);
    }
    // Printed after a failure too, with the rank prefix, so each process reports its own traffic.
    if (trafficReport) {
        const kiv::batch::PeerTraffic t = kiv::batch::peerTraffic();
        std::fprintf(stderr,
                     "%s: %llu exchanges, %llu bytes given, %llu bytes received, %.6f s in "
                     "them, %.6f s waiting for the others before them\n",
                     who.c_str(), static_cast<unsigned long long>(t.collectives),
                     static_cast<unsigned long long>(t.bytesGiven),
                     static_cast<unsigned long long>(t.bytesReceived), t.seconds, t.waitSeconds);
    }
    return status;
}

}  // namespace

// joinPeers gets argc and argv by address and runs before any option parsing; leavePeers is
// reached on every outcome, because run returns its status instead of calling exit.
int main(int argc, char** argv) {
    const kiv::batch::Peers peers = kiv::batch::joinPeers(&argc, &argv);
    const int status = run(argc, argv, peers);
    kiv::batch::leavePeers();
    return status;
}
