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
                  seconds > 0 ? static_cast<double>(watch.reads) / seconds : 0.0);
    err << "cardbench-cli: watched " << watch.command << ": " << watch.reads
        << (watch.reads == 1 ? " read, " : " reads, ") << watch.changes
        << (watch.changes == 1 ? " change, " : " changes, ") << rate << " reads per second\n";
}

// Reads made back to back (--every 0) between two looks at the clock, the
// reports and a stop: tens of microseconds on the stand-in, a few
// milliseconds on ISA ports, where a read takes about a microsecond.
constexpr std::size_t kReadsBetweenLooks = 4096;

// Writes a line for each watch whose last read was its first or changed,
// and sends them out at once. False if out failed.
bool WriteLines(std::ostream& out, const PortWatch& watch, Clock::time_point start)
{
    bool wrote = false;
    for (const WatchedPort& port : watch.Watches()) {
        if (port.reads != 1 && !port.changedAtLastRead)
            continue;
        WriteSeconds(out, (port.reads == 1 ? port.firstRead : *port.lastChange) - start);
        out << ' ' << port.answer << '\n';
        wrote = true;
    }
    // Lines go out as they happen, at a terminal or not: a log that follows
    // the watch is never behind.
    return !wrote || out.flush();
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

bool RunWatch(const WatchRequest& request, std::ostream& out, std::ostream& err,
              WaitSession& waits)
{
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
    const std::size_t watches = std::max<std::size_t>(1, request.reads.size());
    const auto roundsBetweenLooks = static_cast<unsigned>(std::max<std::size_t>(1, kReadsBetweenLooks / watches));
    const auto readRound = [&] {
        return !watch.ReadIfDue() || !watch.LastRoundHadNews() || WriteLines(out, watch, start);
    };
    for (;;) {
        if (!out || stop.load(std::memory_order_relaxed))
            break;
        // Nothing is read once the time is up.
        const Clock::time_point now = watch.Now();
        if (end && now >= *end)
            break;
        if (backToBack) {
            // Rounds back to back, looking at the clock, the reports and a
            // stop only between batches.
            bool written = true;
            for (unsigned rounds = 0; rounds < roundsBetweenLooks && written;) {
                rounds += watch.ReadRounds(roundsBetweenLooks - rounds);
                written = !watch.LastRoundHadNews() || WriteLines(out, watch, start);
            }
            if (!written)
                break;
        } else if (!readRound()) {
            break;
        }
        if (waits.RunArrivedReports() && !out.flush())
            break;
        if (!backToBack) {
            const Clock::time_point wake = end ? std::min(watch.NextRound(), *end) : watch.NextRound();
            if (wake > watch.Now())
                SleepUntil(wake);
        }
    }
    const bool written = static_cast<bool>(out.flush());
    const Clock::duration elapsed = watch.Now() - start;
    for (const WatchedPort& port : watch.Watches())
        WriteSummary(err, port, elapsed);
    err.flush();
    return written;
}

} // namespace cardbench::cli
