// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/WorkerPool.h"

#include <exception>
#include <system_error>

namespace orbelt {

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

WorkerPool& WorkerPool::Shared()
{
    static WorkerPool pool;
    return pool;
}

void WorkerPool::Serve(int index)
{
    std::uint64_t served = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || (generation_ != served && index < wanted_); });
        if (stopping_)
            return;
        served = generation_;
        const std::function<void(int)>& task = *task_;
        lock.unlock();
        task(index);
        lock.lock();
        if (--running_ == 0)
            finished_.notify_all();
    }
}

int WorkerPool::Run(int workers, const std::function<void(int)>& task, const std::function<void()>& tick,
                    std::chrono::milliseconds interval)
{
    // A run started from within another's tick (a user interface processing
    // its events) gets no threads rather than waiting for itself.
    std::unique_lock runLock(runMutex_, std::try_to_lock);
    if (!runLock.owns_lock())
        return 0;

    std::unique_lock lock(mutex_);
    while (static_cast<int>(threads_.size()) < workers) {
        try {
            threads_.emplace_back([this, index = static_cast<int>(threads_.size())] { Serve(index); });
        } catch (const std::system_error&) {
            break;  // as many as the system gives
        }
    }
    const int count = std::min(workers, static_cast<int>(threads_.size()));
    if (count == 0)
        return 0;
    task_ = &task;
    wanted_ = count;
    running_ = count;
    ++generation_;
    wake_.notify_all();
    // The workers use `task` until they are done, so a failing tick is held
    // back until then.
    std::exception_ptr tickFailure;
    const auto tickOnce = [&] {
        lock.unlock();
        if (!tickFailure) {
            try {
                tick();
            } catch (...) {
                tickFailure = std::current_exception();
            }
        }
        lock.lock();
    };
    tickOnce();
    do {
        finished_.wait_for(lock, interval, [&] { return running_ == 0; });
        tickOnce();
    } while (running_ > 0);
    task_ = nullptr;
    wanted_ = 0;
    lock.unlock();
    if (tickFailure)
        std::rethrow_exception(tickFailure);
    return count;
}

}  // namespace orbelt
