/*
 * Backs the interrupt API with one lock-free atomic flag that is shared by the SIGINT handler and
 * by the functions that set, poll and clear it.
 */
#include "core/interrupt.h"

#include <atomic>
#include <csignal>

namespace kivhost {
namespace {

std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is written from a signal handler");

extern "C" void onSigint(int) {
    // exchange returns the old value, so a SIGINT that arrives while the flag is already set
    // restores the default action and re-raises, which ends the process.
    if (gInterrupted.exchange(true)) {
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
    }
}

}  // namespace

void requestInterrupt() noexcept { gInterrupted.store(true); }
bool interruptRequested() noexcept { return gInterrupted.load(std::memory_order_relaxed); }
void clearInterrupt() noexcept { gInterrupted.store(false); }

void installInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = onSigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace kivhost
