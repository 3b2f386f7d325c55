#pragma once
// The processes solving one scene together (see KivRadiosity_SetPeerGroup), for every scene of
// the process.
#include <vector>

#include "engine/api/radiosity_api.h"

namespace kiv {

void setPeerGroup(const KivPeerGroup* group);
// The group, or null when the process solves alone.
const KivPeerGroup* peerGroup();
// True for the process that writes files: rank 0, or a process alone.
bool isLeadProcess();

// Every process's `mine` (the same size on every process), in rank order.
template <class T>
std::vector<T> gatherFromPeers(const KivPeerGroup& group, const T& mine) {
    std::vector<T> all(static_cast<std::size_t>(group.size));
    const std::vector<int> counts(static_cast<std::size_t>(group.size), static_cast<int>(sizeof(T)));
    group.allGather(group.data, &mine, static_cast<int>(sizeof(T)), all.data(), counts.data());
    return all;
}

}  // namespace kiv
