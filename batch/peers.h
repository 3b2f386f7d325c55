#pragma once
// The processes of one KivBatch run started by an MPI launcher (mpirun): every process runs the
// same script and builds the same scene, the engine shares each surface shot among them, and
// only rank 0 writes files. Started any other way, the program is a group of one.
#include <cstdint>
#include <string>
#include <vector>

namespace kiv::batch {

struct Peers {
    int rank = 0;
    int size = 1;
};

// Joins the group when an MPI launcher started the program, and hands the engine the group's
// collective operation; otherwise (or when built without MPI) the process is alone.
Peers joinPeers(int* argc, char*** argv);
// Leaves the group at the end of a run that every process finished.
void leavePeers();
// Ends every process of the group, with `status` as the launcher's exit status.
[[noreturn]] void abandonPeers(int status);
// Every process's `mine`, in rank order; {mine} when alone.
std::vector<std::int64_t> gatherPeerValues(std::int64_t mine);

// What this process sent through the group and the time it spent doing so.
struct PeerTraffic {
    std::uint64_t collectives = 0;
    std::uint64_t bytesGiven = 0;     // this process's own contributions
    std::uint64_t bytesReceived = 0;  // what every process gave, as received here
    double seconds = 0.0;             // in the exchanges
    double waitSeconds = 0.0;         // waiting for the other processes before them (measured only)
};
// From now on every exchange is preceded by a barrier, so that the time spent waiting for the
// slowest process is told apart from the exchange itself (costs one more collective each).
void measurePeerTraffic();
PeerTraffic peerTraffic();

}  // namespace kiv::batch
