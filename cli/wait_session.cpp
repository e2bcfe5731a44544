#include "wait_session.h"

#include "main_loop_signals.h"

#include <driver_wait_probe.h>
#include <error_text.h>
#include <wait_threads.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

namespace cardbench::cli {

namespace {

// Where it does show it, a wait still not asleep in the driver after this
// long is probably busy there for good: the commands then run anyway.
constexpr auto kPendingLimit = std::chrono::seconds(10);

// The window's wait classes with two notes for the run: the thread says when
// it is about to call the driver, and the report passes its status on, as a
// nonzero one makes the run fail. Threads, library calls and report lines
// are the window's own.
template <class Base>
class CliWait final : public Base {
protected:
    void Execute() override
    {
        MainLoopSignals& signals = MainLoopSignals::Instance();
        {
            std::lock_guard lock(signals.mutex);
            ++signals.waitsInLibrary;
            signals.waitThreadIds.push_back(CurrentWaitThreadId());
        }
        signals.changed.notify_all();
        Base::Execute();
    }

    void ShowResult() override
    {
        if (auto* session = dynamic_cast<WaitSession*>(ReportHandOver::Window()))
            session->NoteStatus(this->FResult);
        Base::ShowResult();
    }
};

// The hand-over's wake-up: only flags the reports and wakes the main thread.
void WakeMainThread()
{
    MainLoopSignals& signals = MainLoopSignals::Instance();
    {
        std::lock_guard lock(signals.mutex);
        signals.reportsWaiting = true;
    }
    signals.changed.notify_all();
}

} // namespace

// Standard input read on a thread of its own, one read at a time when the
// main thread asks for it, so the main thread can wait for the input and for
// reports at once. Guarded by MainLoopSignals' mutex, except the buffer,
// which belongs to the input thread while a read is under way.
struct InputRelay {
    explicit InputRelay(InputBuffer::ReadFunction function) : read(std::move(function)) {}

    InputBuffer::ReadFunction read;
    std::vector<char> buffer;
    bool requested = false; // main thread: read into buffer
    bool done = false;      // input thread: result tells what the read did
    IoResult result;

    // The input thread: a read whenever asked for, until the end of the input
    // or an error. It may stay blocked in a read until the process ends, so it
    // holds on to the relay itself.
    static void Run(std::shared_ptr<InputRelay> relay)
    {
        MainLoopSignals& signals = MainLoopSignals::Instance();
        std::unique_lock lock(signals.mutex);
        for (;;) {
            signals.changed.wait(lock, [&] { return relay->requested; });
            relay->requested = false;
            lock.unlock();
            const IoResult result = relay->read(relay->buffer.data(), relay->buffer.size());
            lock.lock();
            relay->result = result;
            relay->done = true;
            signals.changed.notify_all();
            if (result.error != 0 || result.bytes == 0)
                return;
        }
    }
};

WaitSession::WaitSession(std::ostream& out, std::ostream& err, bool flushEachLine)
    : out_(out), err_(err), flushEachLine_(flushEachLine)
{
}

WaitSession::~WaitSession()
{
    if (open_)
        ReportHandOver::Close();
}

void WaitSession::Start(const std::vector<WaitRequest>& waits)
{
    MainLoopSignals& signals = MainLoopSignals::Instance();
    {
        std::lock_guard lock(signals.mutex);
        signals.waitsInLibrary = 0;
        signals.waitThreadIds.clear();
    }
    ReportHandOver::Open(*this, WakeMainThread);
    open_ = true;

    std::size_t started = 0;
    for (const WaitRequest& wait : waits) {
        try {
            if (wait.kind == WaitRequest::Kind::Plain)
                TWaitThread::StartWait<CliWait<TWaitThread>>(wait.card);
            else
                TWaitThread::StartWait<CliWait<TWaitDataThread>>(wait.card);
            ++started;
        } catch (const std::exception& error) {
            ReportWaitFailure(error.what());
        }
    }
    if (started == 0)
        return;
    std::vector<long> threads;
    {
        std::unique_lock lock(signals.mutex);
        signals.changed.wait(lock, [&] { return signals.waitsInLibrary >= started; });
        threads = signals.waitThreadIds;
    }
    // Where the system shows no sign (see driver_wait_probe.h), the waits
    // get a moment once each has said it is about to call the driver.
    if (!AwaitWaitsPending(threads, kPendingLimit)) {
        err_ << "cardbench-cli: a wait is still not pending in the driver after "
             << kPendingLimit.count() << " s; running the commands anyway\n";
        err_.flush();
    }
}

bool WaitSession::RunArrivedReports()
{
    MainLoopSignals& signals = MainLoopSignals::Instance();
    {
        std::lock_guard lock(signals.mutex);
        if (!signals.reportsWaiting)
            return false;
        signals.reportsWaiting = false;
    }
    // The run has no window to keep responsive: the whole queue at once.
    while (ReportHandOver::RunQueuedReports()) {
    }
    return true;
}

IoResult WaitSession::ReadInput(const InputBuffer::ReadFunction& read, char* buffer,
                                std::size_t size)
{
    MainLoopSignals& signals = MainLoopSignals::Instance();
    std::unique_lock lock(signals.mutex);
    if (!input_) {
        auto relay = std::make_shared<InputRelay>(read);
        try {
            std::thread(&InputRelay::Run, relay).detach();
        } catch (const std::system_error& error) {
            return {0, error.code().value()};
        }
        input_ = std::move(relay);
    }
    InputRelay& relay = *input_;
    // A read asked for before the output failed may still be under way.
    if (!relay.requested && !relay.done) {
        relay.buffer.resize(size);
        relay.requested = true;
        signals.changed.notify_all();
    }
    for (;;) {
        signals.changed.wait(lock, [&] { return relay.done || signals.reportsWaiting; });
        if (relay.done) {
            relay.done = false;
            const std::size_t bytes = std::min(relay.result.bytes, size);
            std::memcpy(buffer, relay.buffer.data(), bytes);
            return {bytes, relay.result.error};
        }
        lock.unlock();
        RunArrivedReports();
        const bool written = static_cast<bool>(out_.flush());
        lock.lock();
        if (!written)
            return {}; // no more commands for a run whose output has gone
    }
}

WaitSession::Outcome WaitSession::AwaitAllReported(std::optional<std::chrono::nanoseconds> timeout)
{
    MainLoopSignals& signals = MainLoopSignals::Instance();
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (timeout)
        deadline = std::chrono::steady_clock::now() + *timeout;
    for (;;) {
        RunArrivedReports();
        if (!out_.flush())
            return Outcome::OutputFailed;
        if (WaitingThreads.empty())
            return Outcome::AllReported;
        std::unique_lock lock(signals.mutex);
        const auto woken = [&] { return signals.reportsWaiting; };
        if (!deadline)
            signals.changed.wait(lock, woken);
        else if (!signals.changed.wait_until(lock, *deadline, woken))
            return Outcome::TimedOut;
    }
}

std::size_t WaitSession::PendingWaits() const
{
    return WaitingThreads.size();
}

void WaitSession::NoteStatus(std::uint32_t status)
{
    if (status != 0)
        failed_ = true;
}

void WaitSession::AppendResultLine(std::string_view line)
{
    if (!out_)
        return;
    out_ << line;
    out_.put('\n');
    if (flushEachLine_)
        out_.flush();
}

void WaitSession::SetWaitLabelCaption(std::string_view)
{
    // Nothing shows the pending waits; the run ends when the list is empty.
}

void WaitSession::ReportWaitFailure(std::string_view message)
{
    failed_ = true;
    // Report lines so far first, as with a command's conversion error.
    if (!out_.flush())
        return;
    err_ << ErrorReportText(message) << '\n';
    err_.flush();
}

} // namespace cardbench::cli
