// The group of one, for builds without MPI.
#include <cstdlib>

#include "batch/peers.h"

namespace kiv::batch {

Peers joinPeers(int*, char***) { return {}; }
void leavePeers() {}
void abandonPeers(int status) { std::exit(status); }
std::vector<std::int64_t> gatherPeerValues(std::int64_t mine) { return {mine}; }
void measurePeerTraffic() {}
PeerTraffic peerTraffic() { return {}; }

}  // namespace kiv::batch
