#pragma once

#include <wait_threads.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

// A test's own main loop for the waits, as a program with no window would
// have one: the wake-up the hand-over calls, and a loop on the test's thread
// that runs the handed-over reports when woken.
class ReportLoop {
public:
    // The wake-up to open the report channel with: calls Wake.
    cardbench::ReportHandOver::WakeMainLoop Waker();
    void Wake();

    // Runs the reports on this thread whenever woken, until done() holds or
    // the time-out passes; returns done().
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Runs nothing: blocks until the loop has been woken count times in all.
    bool AwaitWakes(std::size_t count,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // The next count wake-ups throw std::bad_alloc, as a loop out of memory
    // would when asked to queue one more event.
    void FailNextWakes(int count);
    int FailedWakes();

    void Reset();

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    std::size_t wakes_ = 0;
    std::size_t answered_ = 0; // wake-ups RunUntil has acted on
    int failNext_ = 0;
    int failed_ = 0;
};
