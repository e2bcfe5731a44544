#include "watch_run.h"

#include "main_loop_signals.h"

#include <port_watch.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace cardbench::cli {

namespace {

using Clock = PortWatch::Clock;

void WriteSeconds(std::ostream& out, Clock::duration elapsed)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f",
                  std::chrono::duration<double>(elapsed).count());
    out << text;
}

void WriteSummary(std::ostream& err, const WatchedPort& watch, Clock::duration elapsed)
{
    const double seconds = std::chrono::duration<double>(elapsed).count();
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f",
                  seconds > 0 ? static_cast<double>(watch.Reads()) / seconds : 0.0);
    err << "cardbench-cli: watched " << watch.Command() << ": " << watch.Reads()
        << (watch.Reads() == 1 ? " read, " : " reads, ") << watch.Changes()
        << (watch.Changes() == 1 ? " change, " : " changes, ") << rate << " reads per second\n";
}

// Reads made back to back (--every 0) between two looks at the clock, the
// reports and a stop: tens of microseconds on the stand-in, a few
// milliseconds on ISA ports, where a read takes about a microsecond.
constexpr std::size_t kReadsBetweenLooks = 4096;

// Writes a line for each watch whose last read was its first or changed,
// and sends them out at once; the trace, if any, records the same reads at
// the same times. False if out or the trace failed.
bool WriteLines(std::ostream& out, VcdTrace* trace, const PortWatch& watch, Clock::time_point start)
{
    bool wrote = false;
    const std::vector<WatchedPort>& ports = watch.Watches();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const WatchedPort& port = ports[i];
        if (!port.WasNew())
            continue;
        WriteSeconds(out, port.NewAt() - start);
        out << ' ' << port.Answer() << '\n';
        if (trace)
            trace->Record(i, port.NewAt(), port.Value());
        wrote = true;
    }
    // Lines go out as they happen, at a terminal or not: a log that follows
    // the watch is never behind.
    return (!wrote || out.flush()) && !(trace && trace->Failed());
}

// Starts the trace with the watched reads, in the watch's order, none read
// yet. False if it cannot be written.
bool StartTrace(VcdTrace& trace, const PortWatch& watch, Clock::time_point start)
{
    std::vector<VcdTrace::Port> ports;
    for (const WatchedPort& port : watch.Watches())
        ports.push_back({port.Command(), std::nullopt});
    return trace.Start(ports, start);
}

// A stop signal cannot wake the main thread (a handler may not notify), so
// it sleeps no longer than this at a time.
constexpr auto kStopLatency = std::chrono::milliseconds(20);

// Sleeps until the time comes, a report wakes it, or kStopLatency passes.
void SleepUntil(Clock::time_point wake)
{
    MainLoopSignals& signals = MainLoopSignals::Instance();
    wake = std::min(wake, Clock::now() + kStopLatency);
    std::unique_lock lock(signals.mutex);
    signals.changed.wait_until(lock, wake, [&] { return signals.reportsWaiting; });
}

} // namespace

WatchEnd RunWatch(const WatchRequest& request, std::ostream& out, std::ostream& err,
                  WaitSession& waits)
{
    VcdTrace* const trace = request.trace;
    PortWatch watch;
    watch.SetInterval(std::chrono::duration_cast<Clock::duration>(request.every));
    for (std::string_view read : request.reads)
        watch.Add(read);
    const std::atomic<bool>& stop = MainLoopSignals::Instance().stopRequested;
    const Clock::time_point start = watch.Now();
    std::optional<Clock::time_point> end;
    if (request.duration)
        end = start + std::chrono::duration_cast<Clock::duration>(*request.duration);

    const bool backToBack = request.every == Clock::duration::zero();
    const std::size_t watches = std::max<std::size_t>(1, watch.Watches().size());
    const auto roundsBetweenLooks = static_cast<unsigned>(std::max<std::size_t>(1, kReadsBetweenLooks / watches));
    const auto readRound = [&] {
        return !watch.ReadIfDue() || !watch.LastRoundHadNews() || WriteLines(out, trace, watch, start);
    };
    const bool traceStarted = !trace || StartTrace(*trace, watch, start);
    Clock::time_point nextGoneLook = start;
    bool gone = false;
    while (traceStarted) {
        if (!out || stop.load(std::memory_order_relaxed))
            break;
        // Nothing is read once the time is up.
        const Clock::time_point now = watch.Now();
        if (end && now >= *end)
            break;
        // A reader that has gone is seen at a write; with no line due it is
        // asked after, at most every kGoneLookInterval: one system call.
        if (request.outputGone && now >= nextGoneLook) {
            if ((gone = request.outputGone()))
                break;
            nextGoneLook = now + kGoneLookInterval;
        }
        if (backToBack) {
            // Rounds back to back, looking at the clock, the reports and a
            // stop only between batches.
            bool written = true;
            for (unsigned rounds = 0; rounds < roundsBetweenLooks && written;) {
                rounds += watch.ReadRounds(roundsBetweenLooks - rounds);
                written = !watch.LastRoundHadNews() || WriteLines(out, trace, watch, start);
            }
            if (!written)
                break;
        } else if (!readRound()) {
            break;
        }
        if (waits.RunArrivedReports() && !out.flush())
            break;
        if (trace && !trace->Flush())
            break;
        if (!backToBack) {
            const Clock::time_point wake = end ? std::min(watch.NextRound(), *end) : watch.NextRound();
            if (wake > watch.Now())
                SleepUntil(wake);
        }
    }
    const bool written = !gone && out.flush();
    const Clock::time_point ended = watch.Now();
    const bool traced = !trace || trace->Close(ended);
    const Clock::duration elapsed = ended - start;
    for (const WatchedPort& port : watch.Watches())
        WriteSummary(err, port, elapsed);
    err.flush();
    return !written ? WatchEnd::OutputFailed : !traced ? WatchEnd::TraceFailed : WatchEnd::Done;
}

} // namespace cardbench::cli
