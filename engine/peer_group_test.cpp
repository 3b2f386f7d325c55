// Processes sharing the surface shots through a peer group: every process ends with every
// energy and state of every sample point the same, to the bit, as one process alone. The
// processes are forked from the test and exchange through sockets, so this runs without MPI
// (and under the sanitizers).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/api/radiosity_api.h"
#include "engine/log_test_support.h"
#include "engine/solve_test_scene.h"

namespace {

using kiv::testing::SceneFixture;

// Moves all n bytes through a socket with `io` (::read or ::write), however many calls it
// takes; false when the socket fails or closes first.
template <class Bytes, class Io>
bool transferAll(Io io, int fd, Bytes* p, std::size_t n) {
    while (n > 0) {
        const ssize_t k = io(fd, p, n);
        if (k <= 0) return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

bool writeAll(int fd, const unsigned char* p, std::size_t n) { return transferAll(::write, fd, p, n); }
bool readAll(int fd, unsigned char* p, std::size_t n) { return transferAll(::read, fd, p, n); }

// A group of forked processes: rank 0 holds one socket to every other rank, collects their
// bytes and sends the whole back to each.
struct SocketGroup {
    int rank = 0;
    int size = 1;
    std::vector<int> sockets;  // rank 0: one per rank (unused at 0); others: [0] to rank 0
};

void socketAllGather(void* data, const void* mine, int bytes, void* out, const int* counts) {
    const SocketGroup& g = *static_cast<const SocketGroup*>(data);
    std::size_t total = 0;
    for (int r = 0; r < g.size; ++r) total += static_cast<std::size_t>(counts[r]);
    auto* o = static_cast<unsigned char*>(out);
    bool ok = true;
    if (g.rank == 0) {
        std::memcpy(o, mine, static_cast<std::size_t>(bytes));
        std::size_t at = static_cast<std::size_t>(counts[0]);
        for (int r = 1; r < g.size; ++r) {
            ok = ok && readAll(g.sockets[static_cast<std::size_t>(r)], o + at, static_cast<std::size_t>(counts[r]));
            at += static_cast<std::size_t>(counts[r]);
        }
        for (int r = 1; r < g.size; ++r) ok = ok && writeAll(g.sockets[static_cast<std::size_t>(r)], o, total);
    } else {
        ok = writeAll(g.sockets[0], static_cast<const unsigned char*>(mine), static_cast<std::size_t>(bytes)) &&
             readAll(g.sockets[0], o, total);
    }
    if (!ok) {
        // A lost or silent peer (processes that no longer agree on what to exchange): nothing
        // sensible is left to do, and waiting would hang the test.
        std::fprintf(stderr, "rank %d: the exchange failed\n", g.rank);
        ::_exit(3);
    }
}

// A pair of connected sockets that give up after a minute without data.
void socketPair(int fds[2]) {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const timeval limit{60, 0};
    for (int k = 0; k < 2; ++k) {
        ::setsockopt(fds[k], SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fds[k], SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
}

// The lit box with a thin triangle leaning across it (its shadow crosses the shares of several
// lanes), solved by this process with `threads` threads; the sample points it ends with.
std::vector<KivVertex> solveBox(int threads) {
    KivRadiosity_SetThreadCount(threads);
    std::vector<KivVertex> points;
    {
        SceneFixture f;
        f.slantedSliverBox();
        kiv::SolutionDriver driver(*f);
        EXPECT_TRUE(driver.initialize());
        driver.setCurrentDir(kiv::testing::logDir("kiv_peer_group_test_").c_str());
        driver.doSolution();
        points = f->vertices.direct;
    }
    KivRadiosity_SetThreadCount(1);
    return points;
}

int differingPoints(const std::vector<KivVertex>& a, const std::vector<KivVertex>& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (!kiv::testing::sameEnergyBits(a[k], b[k])) ++n;
    return n;
}

}  // namespace

// Groups of 2 and 3 processes, each with its own number of threads (so that the processes run
// unequal runs of lanes), against one process alone.
TEST(PeerGroup, ProcessesSharingTheShotsGiveTheSameEnergiesToTheBit) {
    const std::vector<KivVertex> alone = solveBox(1);
    ASSERT_FALSE(alone.empty());
    for (const int size : {2, 3}) {
        SCOPED_TRACE(size);
        SocketGroup group;
        group.size = size;
        group.sockets.assign(static_cast<std::size_t>(size), -1);
        std::vector<pid_t> children;
        for (int r = 1; r < size; ++r) {
            int pair[2];
            socketPair(pair);
            if (::testing::Test::HasFatalFailure()) return;
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                for (int s : group.sockets)
                    if (s >= 0) ::close(s);
                ::close(pair[0]);
                SocketGroup mine{r, size, {pair[1]}};
                const KivPeerGroup peers{r, size, &socketAllGather, &mine};
                KivRadiosity_SetPeerGroup(&peers);
                const int differing = differingPoints(solveBox(r + 1), alone);
                ::_exit(differing == 0 ? 0 : 1);
            }
            ::close(pair[1]);
            group.sockets[static_cast<std::size_t>(r)] = pair[0];
            children.push_back(pid);
        }
        const KivPeerGroup peers{0, size, &socketAllGather, &group};
        KivRadiosity_SetPeerGroup(&peers);
        const std::vector<KivVertex> shared = solveBox(2);
        KivRadiosity_SetPeerGroup(nullptr);
        for (int s : group.sockets)
            if (s >= 0) ::close(s);
        EXPECT_EQ(differingPoints(shared, alone), 0) << "rank 0";
        for (std::size_t c = 0; c < children.size(); ++c) {
            int status = 0;
            ASSERT_EQ(::waitpid(children[c], &status, 0), children[c]);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "rank " << c + 1;
        }
    }
}
