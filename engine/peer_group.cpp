/*
 * Holds the process-wide peer group. setPeerGroup copies a group only when it has several
 * processes, a gather function and a valid rank; otherwise the process works alone and leads.
 */
#include "engine/peer_group.h"

namespace kiv {

namespace {
KivPeerGroup gGroup{0, 1, nullptr, nullptr};
bool gShared = false;
}  // namespace

void setPeerGroup(const KivPeerGroup* group) {
    gShared = group != nullptr && group->size > 1 && group->allGather != nullptr &&
              group->rank >= 0 && group->rank < group->size;
    gGroup = gShared ? *group : KivPeerGroup{0, 1, nullptr, nullptr};
}

const KivPeerGroup* peerGroup() { return gShared ? &gGroup : nullptr; }

bool isLeadProcess() { return !gShared || gGroup.rank == 0; }

}  // namespace kiv
