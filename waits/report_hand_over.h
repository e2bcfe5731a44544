#pragma once

#include "wait_threads.h"

#include <chrono>
#include <cstddef>

namespace cardbench {

// The one step that crosses threads: a finished wait hands its report to the
// main thread and blocks until it has run there.
//
// All shared state (the queue of handed-over waits and the shutting-down
// flag) sits under one std::mutex. A worker wakes the main thread by writing
// an eventfd that a QSocketNotifier in the main thread watches, so reports run
// whenever the main thread takes events, modal loops included, and never in
// the middle of another handler. The worker never touches Qt.
class ReportHandOver {
public:
    // Main thread. Sets up the wake-up channel once; throws if the waits have
    // been shut down, if there is no QCoreApplication, or if no eventfd can
    // be had.
    static void OpenChannel();

    // Worker thread, once the library wait has returned. Blocks until the
    // main thread has run the report, or until shutdown has begun; the
    // caller then frees the wait and nothing else refers to it.
    static void HandOver(TWaitThread& thread) noexcept;

    // Main thread, after the event loop has ended. See ShutdownWaits.
    static void Shutdown();

    // For tests: waits until at least count reports are handed over and not
    // yet run; false on time-out.
    static bool AwaitQueuedReports(std::size_t count, std::chrono::milliseconds timeout);

private:
    static void RunQueuedReports();
    static std::exception_ptr RunReport(TWaitThread& thread) noexcept;
    static void ShowFailure(const std::exception_ptr& failure) noexcept;
};

} // namespace cardbench
