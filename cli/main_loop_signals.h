#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace cardbench::cli {

// What wakes cardbench-cli's main thread while it waits: a wait's report
// handed over, a block of standard input read, a wait that has reached the
// library. One mutex and one condition for all, so the main thread can wait
// for any of them at once.
//
// Process-wide and never destroyed: the threads that signal it (wait threads
// blocked in the driver, the input reader blocked in a read) cannot be
// stopped, may outlast every object of the run and end only with the process.
struct MainLoopSignals {
    std::mutex mutex;
    std::condition_variable changed;
    bool reportsWaiting = false;   // handed over since the main thread last ran them
    std::size_t waitsInLibrary = 0; // waits of this run about to call the driver
    std::vector<long> waitThreadIds; // theirs, as AwaitWaitsAsleep knows them
    // Ctrl-C or SIGTERM came: the watch ends. Set by a signal handler, so
    // not guarded by the mutex: the watch looks at it between rounds and
    // sleeps no longer than kStopLatency at a time.
    std::atomic<bool> stopRequested = false;

    static MainLoopSignals& Instance();
};

} // namespace cardbench::cli
