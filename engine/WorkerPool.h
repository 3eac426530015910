// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orbelt {

// Threads kept waiting between filtering runs: starting eight threads costs
// about as much as filtering a small picture on them, so they are started
// once and then woken for each pass.
class WorkerPool {
public:
    WorkerPool() = default;
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The pool the filtering runs share.
    static WorkerPool& Shared();

    // Runs task(0) .. task(workers - 1), each on a thread of its own, and
    // calls tick() on the calling thread once at the start, then about every
    // `interval` until all have returned (and once more at the end): a tick
    // may do some of the work itself while the threads wake. Returns how
    // many threads it ran the task on: fewer than `workers` when no more
    // could be started (then the lower indices only), 0 when the pool is
    // busy with another run or has no thread at all; the caller does the
    // work itself then.
    // When tick() throws, the exception leaves Run once every task has
    // returned (tick is not called again).
    int Run(int workers, const std::function<void(int)>& task, const std::function<void()>& tick,
            std::chrono::milliseconds interval);

private:
    void Serve(int index);

    std::mutex runMutex_;  // one run at a time
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::vector<std::thread> threads_;
    const std::function<void(int)>* task_ = nullptr;
    int wanted_ = 0;
    int running_ = 0;
    std::uint64_t generation_ = 0;
    bool stopping_ = false;
};

}  // namespace orbelt
