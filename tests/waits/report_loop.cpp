/*
 * Plays the main loop for tests: wakes raise a counter under the mutex, and RunUntil answers them
 * by running queued reports on its caller's thread.
 */
#include "report_loop.h"

#include <new>

using cardbench::ReportHandOver;

ReportHandOver::WakeMainLoop ReportLoop::Waker()
{
    return [this] { Wake(); };
}

void ReportLoop::Wake()
{
    std::lock_guard lock(mutex_);
    if (failNext_ > 0) {
        --failNext_;
        ++failed_;
        // Thrown before wakes_ rises, so AwaitWakes does not count a failed wake.
        throw std::bad_alloc();
    }
    ++wakes_;
    woken_.notify_all();
}

bool ReportLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool more = false;
    while (!done()) {
        // Reports left over from the last pass are run without waiting for another wake.
        if (more) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
        } else {
            std::unique_lock lock(mutex_);
            if (!woken_.wait_until(lock, deadline, [&] { return wakes_ > answered_; }))
                return done();
            // One pass answers every wake so far: with wakes_ 4 and answered_ 1, three wakes cost
            // one call. The lock ends with this block, so reports run without it.
            answered_ = wakes_;
        }
        more = ReportHandOver::RunQueuedReports();
    }
    return true;
}

bool ReportLoop::AwaitWakes(std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return woken_.wait_for(lock, timeout, [&] { return wakes_ >= count; });
}

void ReportLoop::FailNextWakes(int count)
{
    std::lock_guard lock(mutex_);
    failNext_ = count;
}

int ReportLoop::FailedWakes()
{
    std::lock_guard lock(mutex_);
    return failed_;
}

void ReportLoop::Reset()
{
    std::lock_guard lock(mutex_);
    wakes_ = answered_ = 0;
    failNext_ = failed_ = 0;
}
