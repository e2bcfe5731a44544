#include "report_hand_over.h"

#include "wait_thread.h"
#include "waiting_list.h"
#include "waits_window.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace cardbench {

namespace {

// One handed-over report. It lives on the worker's stack for as long as the
// worker is blocked in HandOver, and links the queue while it waits there.
struct Ticket {
    explicit Ticket(TWaitThread& w) : wait(&w) {}

    TWaitThread* wait;
    Ticket* next = nullptr;
    std::condition_variable settled;
    bool running = false; // the main thread has taken it and runs the report
    bool done = false;    // the report has run; the worker may go
};

struct State {
    std::mutex mutex;
    // Handed over, not yet taken; oldest first.
    Ticket* first = nullptr;
    Ticket* last = nullptr;
    bool shuttingDown = false;
    ReportHandOver::WakeMainLoop wake; // empty while the channel is closed
    WaitsWindow* window = nullptr;     // changed under the mutex, main thread only

    void Append(Ticket& ticket)
    {
        (last ? last->next : first) = &ticket;
        last = &ticket;
    }

    Ticket* TakeFirst()
    {
        Ticket* ticket = first;
        first = ticket->next;
        if (!first)
            last = nullptr;
        return ticket;
    }
};

// Never destroyed: a worker that the library lets go while the process is
// already running its exit handlers still finds the mutex and the flag.
State& S()
{
    static State* const state = new State;
    return *state;
}

// Keeps the event loop responsive when many waits report at once: after this
// long the rest of the queue waits for the loop's next turn.
constexpr auto kReportSlice = std::chrono::milliseconds(10);

// How soon a worker tries again when its wake-up failed.
constexpr auto kWakeRetry = std::chrono::milliseconds(50);

// Called with the mutex held, so that Close and Shutdown know no wake-up is
// under way once they hold it. False if the loop could not be woken; with
// the channel closed, the next Open wakes it.
bool TryWake(State& s) noexcept
{
    if (!s.wake)
        return true;
    try {
        s.wake();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

void ReportHandOver::Open(WaitsWindow& window, WakeMainLoop wake)
{
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (s.shuttingDown)
        throw std::logic_error("Interrupt waits have been shut down");
    if (s.window)
        throw std::logic_error("Interrupt wait reports already go to another window");
    if (!wake)
        throw std::logic_error("Interrupt wait reports need a way to wake the main loop");
    if (s.first)
        wake();
    s.window = &window;
    s.wake = std::move(wake);
}

void ReportHandOver::Close() noexcept
{
    State& s = S();
    WakeMainLoop wake; // let go of outside the lock
    std::lock_guard lock(s.mutex);
    s.window = nullptr;
    wake.swap(s.wake);
}

WaitsWindow* ReportHandOver::Window() noexcept
{
    return S().window;
}

bool ReportHandOver::IsOpen() noexcept
{
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.window && !s.shuttingDown;
}

void ReportHandOver::HandOver(TWaitThread& wait) noexcept
{
    State& s = S();
    Ticket ticket(wait);
    std::unique_lock lock(s.mutex);
    if (s.shuttingDown)
        return;
    s.Append(ticket);
    bool woken = TryWake(s);
    // A report already running is let finish even if shutdown begins.
    const auto settled = [&] { return ticket.done || (s.shuttingDown && !ticket.running); };
    while (!settled()) {
        if (woken || ticket.running)
            ticket.settled.wait(lock);
        else if (!ticket.settled.wait_for(lock, kWakeRetry, settled) && !ticket.running)
            woken = TryWake(s);
    }
}

bool ReportHandOver::RunQueuedReports()
{
    State& s = S();
    const auto sliceEnd = std::chrono::steady_clock::now() + kReportSlice;
    for (;;) {
        Ticket* ticket;
        {
            std::lock_guard lock(s.mutex);
            if (s.shuttingDown || !s.window || !s.first)
                return false;
            if (std::chrono::steady_clock::now() >= sliceEnd)
                return true;
            ticket = s.TakeFirst();
            ticket->running = true;
        }
        const std::exception_ptr failure = RunReport(*ticket->wait);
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
// is about to end and free the wait.
std::exception_ptr ReportHandOver::RunReport(TWaitThread& wait) noexcept
{
    std::exception_ptr failure = std::move(wait.FFailure);
    if (!failure) {
        try {
            wait.ShowResult();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure)
        UnlistFailedWait(&wait);
    return failure;
}

// Exceptions never unwind out of here into the main loop: the window gets
// their messages instead.
void ReportHandOver::ShowFailure(const std::exception_ptr& failure) noexcept
{
    WaitsWindow* window = Window();
    if (!window)
        return;
    try {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            window->ReportWaitFailure(error.what());
        } catch (...) {
            window->ReportWaitFailure("The interrupt wait failed");
        }
    } catch (...) {
        // The window's own error report failed; nothing is left to tell.
    }
}

void ReportHandOver::Shutdown() noexcept
{
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.shuttingDown = true;
    // Each worker needs the mutex to see the flag, so the list stays intact
    // while it is walked.
    for (Ticket* ticket = s.first; ticket; ticket = ticket->next)
        ticket->settled.notify_one();
    s.first = s.last = nullptr;
}

} // namespace cardbench
