#pragma once
// Worker threads for the solver: a fixed set of threads kept between jobs, and the number of
// threads the solver may use (one unless a caller asks for more).
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kiv {

// Threads the solver uses for a shot, 1..kMaxSolverThreads; 1 (no extra thread) by default.
inline constexpr int kMaxSolverThreads = 256;
int solverThreadCount();
// Values below 1 mean 1, values above the maximum the maximum.
void setSolverThreadCount(int n);

// Runs job(lane) for lane 0..lanes-1, lane 0 on the calling thread and the others on threads
// that are started once and wait between runs. run() returns when every lane has finished.
class WorkerPool {
  public:
    explicit WorkerPool(int lanes);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int lanes() const { return static_cast<int>(threads_.size()) + 1; }
    void run(const std::function<void(int)>& job);

  private:
    void loop(int lane);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int)>* job_ = nullptr;
    std::uint64_t generation_ = 0;
    int pending_ = 0;
    bool stop_ = false;
};

}  // namespace kiv
