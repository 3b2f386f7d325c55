// The interpreter's budgets over time and memory: the bytes held by the strings and arrays of
// variables (charged as they change) and of values about to be made (checked before they are
// built), the time limit and the interrupt flag (polled while a script runs).
#include <algorithm>
#include <chrono>

#include "core/interrupt.h"
#include "mel/runtime.h"

namespace kivhost::mel {

namespace {

using Clock = std::chrono::steady_clock;

std::size_t gBudget = std::size_t{1} << 30;
std::size_t gUsed = 0;
double gTimeLimit = 0.0;
Clock::time_point gDeadline{};
unsigned gPollCounter = 0;

std::string megabytes(std::size_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

[[noreturn]] void overBudget() {
    detail::failFatal("Out of memory: the script's strings and arrays would need more than the memory budget of " +
                      megabytes(gBudget) + ".");
}

}  // namespace

void setMemoryBudget(std::size_t bytes) { gBudget = bytes; }
std::size_t memoryBudget() { return gBudget; }
std::size_t memoryInUse() { return gUsed; }

void setTimeLimit(double seconds) {
    // Up to about three years, so the clock's integer ticks cannot overflow.
    gTimeLimit = seconds > 0 ? std::min(seconds, 1e8) : 0.0;
    if (gTimeLimit > 0)
        gDeadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(gTimeLimit));
}

bool timeLimitReached() { return gTimeLimit > 0 && Clock::now() >= gDeadline; }

namespace detail {

std::size_t costOf(const Value& v) {
    switch (v.type) {
    case Value::Type::String: return v.s.size();
    case Value::Type::IntArray: return v.ia.size() * sizeof(int);
    case Value::Type::FloatArray: return v.fa.size() * sizeof(double);
    case Value::Type::StringArray: {
        std::size_t bytes = v.sa.size() * sizeof(std::string);
        for (const std::string& s : v.sa) bytes += s.size();
        return bytes;
    }
    default: return 0;
    }
}

void reserveMemory(std::size_t bytes) {
    if (bytes > gBudget || gUsed > gBudget - bytes) overBudget();
    gUsed += bytes;
}

void releaseMemory(std::size_t bytes) noexcept { gUsed = bytes > gUsed ? 0 : gUsed - bytes; }

void requireMemory(std::size_t bytes) {
    if (bytes > gBudget || gUsed > gBudget - bytes) overBudget();
}

void pollLimits() {
    if (++gPollCounter % 64 != 0) return;  // the clock costs tens of nanoseconds
    if (timeLimitReached())
        failFatal("Time limit reached: the script ran longer than " + formatNumber(gTimeLimit) + " s.");
    if (interruptRequested()) failFatal("Interrupted.");
}

}  // namespace detail

}  // namespace kivhost::mel
