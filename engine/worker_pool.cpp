/*
 * Keeps the solver's thread count in a process-wide atomic and runs jobs on threads that persist
 * between runs. run() publishes the job and bumps the generation under the mutex, wakes the
 * workers, runs lane 0 itself, then waits on done_ until every worker has counted pending_ down to
 * zero.
 */
#include "engine/worker_pool.h"

#include <atomic>

namespace kiv {

namespace {
std::atomic<int> gThreadCount{1};
}

int solverThreadCount() { return gThreadCount.load(std::memory_order_relaxed); }

void setSolverThreadCount(int n) {
    if (n < 1) n = 1;
    if (n > kMaxSolverThreads) n = kMaxSolverThreads;
    gThreadCount.store(n, std::memory_order_relaxed);
}

WorkerPool::WorkerPool(int lanes) {
    for (int lane = 1; lane < lanes; ++lane) threads_.emplace_back([this, lane] { loop(lane); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void WorkerPool::run(const std::function<void(int)>& job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        pending_ = static_cast<int>(threads_.size());
        ++generation_;
    }
    wake_.notify_all();
    job(0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
    job_ = nullptr;
}

void WorkerPool::loop(int lane) {
    std::uint64_t seen = 0;
    for (;;) {
        const std::function<void(int)>* job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Waiting for a generation different from the last one run, rather than for a flag,
            // lets a worker that wakes late still pick up the job, and keeps it from running one
            // job twice.
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_) return;
            seen = generation_;
            job = job_;
        }
        (*job)(lane);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --pending_;
        }
        done_.notify_one();
    }
}

}  // namespace kiv
