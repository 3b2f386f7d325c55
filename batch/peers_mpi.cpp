// The group of processes through MPI (MPI_COMM_WORLD). MPI is started only when a launcher
// started the program, so that a plain run stays a plain process.
// The C interface only: the deprecated C++ bindings would need a library of their own.
#define OMPI_SKIP_MPICXX 1
#define MPICH_SKIP_MPICXX 1
#include <mpi.h>

#include <cstdlib>
#include <vector>

#include "batch/peers.h"
#include "engine/api/radiosity_api.h"

namespace kiv::batch {

namespace {

bool gJoined = false;
PeerTraffic gTraffic;
bool gMeasure = false;

bool startedByLauncher() {
    for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"})
        if (std::getenv(name) != nullptr) return true;
    return false;
}

// Collects every process's bytes in rank order: the one operation the engine asks for.
void allGather(void*, const void* mine, int bytes, void* out, const int* counts) {
    int size = 1;
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    std::vector<int> displs(static_cast<std::size_t>(size));
    long long at = 0;
    for (int r = 0; r < size; ++r) {
        displs[static_cast<std::size_t>(r)] = static_cast<int>(at);
        at += counts[r];
    }
    double t0 = MPI_Wtime();
    if (gMeasure) {
        // Measuring: the wait for the slowest process apart from the exchange itself.
        MPI_Barrier(MPI_COMM_WORLD);
        const double t1 = MPI_Wtime();
        gTraffic.waitSeconds += t1 - t0;
        t0 = t1;
    }
    // Every count was computed the same way by every process; a mismatch ends the run through
    // MPI's fatal error handler.
    MPI_Allgatherv(mine, bytes, MPI_BYTE, out, counts, displs.data(), MPI_BYTE, MPI_COMM_WORLD);
    gTraffic.seconds += MPI_Wtime() - t0;
    gTraffic.collectives += 1;
    gTraffic.bytesGiven += static_cast<std::uint64_t>(bytes);
    gTraffic.bytesReceived += static_cast<std::uint64_t>(at);
}

}  // namespace

Peers joinPeers(int* argc, char*** argv) {
    Peers p;
    if (!startedByLauncher()) return p;
    MPI_Init(argc, argv);
    gJoined = true;
    MPI_Comm_rank(MPI_COMM_WORLD, &p.rank);
    MPI_Comm_size(MPI_COMM_WORLD, &p.size);
    const KivPeerGroup group{p.rank, p.size, &allGather, nullptr};
    KivRadiosity_SetPeerGroup(&group);
    return p;
}

void leavePeers() {
    if (!gJoined) return;
    KivRadiosity_SetPeerGroup(nullptr);
    MPI_Finalize();
    gJoined = false;
}

void abandonPeers(int status) {
    if (gJoined) MPI_Abort(MPI_COMM_WORLD, status);
    std::exit(status);
}

std::vector<std::int64_t> gatherPeerValues(std::int64_t mine) {
    if (!gJoined) return {mine};
    int size = 1;
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    std::vector<std::int64_t> all(static_cast<std::size_t>(size));
    std::vector<int> counts(static_cast<std::size_t>(size), static_cast<int>(sizeof mine));
    allGather(nullptr, &mine, static_cast<int>(sizeof mine), all.data(), counts.data());
    return all;
}

void measurePeerTraffic() { gMeasure = true; }
PeerTraffic peerTraffic() { return gTraffic; }

}  // namespace kiv::batch
