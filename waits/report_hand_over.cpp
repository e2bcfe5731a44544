#include "report_hand_over.h"

#include "attached_window.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace cardbench {

namespace {

// One handed-over report. It lives on the worker's stack for as long as the
// worker is blocked in HandOver.
struct Ticket {
    TWaitThread* thread = nullptr;
    std::condition_variable settled;
    bool running = false; // the main thread has taken it and runs the report
    bool done = false;    // the report has run; the worker may go
};

struct State {
    std::mutex mutex;
    std::deque<Ticket*> queue; // handed over, not yet taken; oldest first
    std::condition_variable queued; // only tests wait on it
    bool shuttingDown = false;
    int wakeFd = -1;

    QSocketNotifier* notifier = nullptr; // main thread only
};

// Never destroyed: a worker that the library lets go while the process is
// already running its exit handlers still finds the mutex and the flag.
State& S()
{
    static State* const state = new State;
    return *state;
}

// Keeps the event loop responsive when many waits report at once: after this
// long the rest of the queue waits for the next turn of the loop.
constexpr auto kReportSlice = std::chrono::milliseconds(10);

// Called with the mutex held, so Shutdown can close the fd under it.
void WakeMainThread(int fd)
{
    const std::uint64_t one = 1;
    // The counter cannot overflow in practice; a failed write would only
    // delay the report to the next wake-up.
    [[maybe_unused]] ssize_t written = ::write(fd, &one, sizeof one);
}

void DrainWakeFd(int fd)
{
    std::uint64_t count;
    [[maybe_unused]] ssize_t got = ::read(fd, &count, sizeof count);
}

} // namespace

void ReportHandOver::OpenChannel()
{
    State& s = S();
    if (s.notifier)
        return;
    if (!QCoreApplication::instance())
        throw std::logic_error("Interrupt waits need a running application object");
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());

    std::lock_guard lock(s.mutex);
    if (s.shuttingDown)
        throw std::logic_error("Interrupt waits have been shut down");
    s.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s.wakeFd < 0)
        throw std::system_error(errno, std::generic_category(), "Cannot open the wait report channel");
    s.notifier = new QSocketNotifier(s.wakeFd, QSocketNotifier::Read);
    QObject::connect(s.notifier, &QSocketNotifier::activated, s.notifier,
                     [] { RunQueuedReports(); });
}

void ReportHandOver::HandOver(TWaitThread& thread) noexcept
{
    State& s = S();
    Ticket ticket;
    ticket.thread = &thread;
    std::unique_lock lock(s.mutex);
    if (s.shuttingDown)
        return;
    s.queue.push_back(&ticket);
    s.queued.notify_all();
    WakeMainThread(s.wakeFd);
    // A report already running is let finish even if shutdown begins.
    ticket.settled.wait(lock, [&] {
        return ticket.done || (s.shuttingDown && !ticket.running);
    });
}

void ReportHandOver::RunQueuedReports()
{
    State& s = S();
    {
        std::lock_guard lock(s.mutex);
        if (s.shuttingDown)
            return;
        DrainWakeFd(s.wakeFd);
    }
    const auto sliceEnd = std::chrono::steady_clock::now() + kReportSlice;
    for (;;) {
        Ticket* ticket;
        {
            std::lock_guard lock(s.mutex);
            if (s.shuttingDown || s.queue.empty())
                return;
            if (std::chrono::steady_clock::now() >= sliceEnd) {
                WakeMainThread(s.wakeFd);
                return;
            }
            ticket = s.queue.front();
            s.queue.pop_front();
            ticket->running = true;
        }
        const std::exception_ptr failure = RunReport(*ticket->thread);
        {
            // Notify under the lock: the ticket dies with the worker's
            // stack frame as soon as the worker sees done.
            std::lock_guard lock(s.mutex);
            ticket->done = true;
            ticket->settled.notify_one();
        }
        // The worker may be freeing the wait by now; only the failure is left.
        // Showing it can open a modal box, and reports of other waits go on
        // arriving behind it through this same function.
        if (failure)
            ShowFailure(failure);
    }
}

// A report that fails must not leave its entry behind: the thread it names
// is about to end and free itself.
std::exception_ptr ReportHandOver::RunReport(TWaitThread& thread) noexcept
{
    std::exception_ptr failure = std::move(thread.FFailure);
    if (!failure) {
        try {
            thread.ShowResult();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure)
        UnlistFailedWait(&thread);
    return failure;
}

// Exceptions never unwind out of here into the Qt event dispatch: the window
// gets them as values through ReportWaitFailure instead.
void ReportHandOver::ShowFailure(const std::exception_ptr& failure) noexcept
{
    WaitsWindow* window = AttachedWaitsWindow();
    if (!window)
        return;
    try {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            window->ReportWaitFailure(error);
        } catch (...) {
            window->ReportWaitFailure(std::runtime_error("The interrupt wait failed"));
        }
    } catch (...) {
        // The window's own error report failed; nothing is left to tell.
    }
}

void ReportHandOver::Shutdown()
{
    State& s = S();
    delete s.notifier;
    s.notifier = nullptr;

    std::lock_guard lock(s.mutex);
    s.shuttingDown = true;
    for (Ticket* ticket : s.queue)
        ticket->settled.notify_one();
    s.queue.clear();
    if (s.wakeFd >= 0) {
        ::close(s.wakeFd);
        s.wakeFd = -1;
    }
}

bool ReportHandOver::AwaitQueuedReports(std::size_t count, std::chrono::milliseconds timeout)
{
    State& s = S();
    std::unique_lock lock(s.mutex);
    return s.queued.wait_for(lock, timeout, [&] { return s.queue.size() >= count; });
}

void ShutdownWaits()
{
    ReportHandOver::Shutdown();
    // Plain references: the threads behind them are neither touched nor freed.
    WaitingThreads.clear();
    AttachWaitsWindow(nullptr);
}

} // namespace cardbench
