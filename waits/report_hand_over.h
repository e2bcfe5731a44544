#pragma once

#include <exception>
#include <functional>

namespace cardbench {

class TWaitThread;
class WaitsWindow;

// The one step that crosses threads: a finished wait hands its report to the
// main thread and blocks until it has run there.
//
// Whoever owns the main loop opens the channel with the window the reports
// go to and a way to wake that loop. A worker queues its report and wakes
// the loop, which calls RunQueuedReports at its next turn. As reports run
// only from the loop, they run whenever it takes events, modal loops
// included, and never in the middle of another handler. The queue and the
// flags sit under one std::mutex. The queue runs through tickets on the
// workers' own stacks, so handing over allocates nothing and cannot fail for
// lack of memory.
class ReportHandOver {
public:
    // Called on a worker thread, with the hand-over's lock held, when a
    // report is waiting. It only tells the main loop to call
    // RunQueuedReports (posts an event, signals a condition); it must not
    // block or call into the waits. If it throws (its loop is out of
    // memory), the worker calls it again a little later until the report is
    // taken.
    using WakeMainLoop = std::function<void()>;

    // Main thread. From now on reports and the wait label go to window, and
    // workers wake the loop through wake; reports already waiting wake it at
    // once. Throws std::logic_error if a channel is open already or the
    // waits have been shut down, and whatever wake throws; the channel then
    // stays closed.
    static void Open(WaitsWindow& window, WakeMainLoop wake);

    // Main thread. Lets go of the window and the wake-up: once this returns
    // nothing reaches either. Reports handed over meanwhile wait for the
    // next Open or for shutdown. The window's owner calls it before the
    // window goes.
    static void Close() noexcept;

    // Main thread. The window reports go to while the channel is open;
    // nullptr otherwise.
    static WaitsWindow* Window() noexcept;

    // Main thread. Open and not shut down: a wait started now can report.
    static bool IsOpen() noexcept;

    // Main thread, from the main loop once woken. Runs the reports handed
    // over, one after the other, for at most one short slice of time, so
    // that a thousand of them do not freeze the window. Returns true when
    // some are left for the loop's next turn: the loop then calls again
    // without waiting for another wake-up. Runs nothing while the channel is
    // closed.
    static bool RunQueuedReports();

    // Worker thread, once the library wait has returned. Blocks until the
    // main thread has run the report, or until shutdown has begun; the
    // caller then frees the wait, and nothing else refers to it.
    static void HandOver(TWaitThread& wait) noexcept;

    // Main thread, once the main loop has ended. See ShutdownWaits.
    static void Shutdown() noexcept;

private:
    static std::exception_ptr RunReport(TWaitThread& wait) noexcept;
    static void ShowFailure(const std::exception_ptr& failure) noexcept;
};

} // namespace cardbench
