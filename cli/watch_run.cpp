#include "watch_run.h"

#include "main_loop_signals.h"

#include <port_watch.h>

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

// Sleeps until the time comes, or a report or a stop signal wakes it.
void SleepUntil(Clock::time_point wake)
{
    MainLoopSignals& signals = MainLoopSignals::Instance();
    std::unique_lock lock(signals.mutex);
    signals.changed.wait_until(lock, wake, [&] {
        return signals.reportsWaiting || signals.stopRequested.load(std::memory_order_relaxed);
    });
}

} // namespace

void RequestStop()
{
    MainLoopSignals& signals = MainLoopSignals::Instance();
    {
        std::lock_guard lock(signals.mutex);
        signals.stopRequested = true;
    }
    signals.changed.notify_all();
}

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

    Clock::time_point now = start;
    while (out && !stop.load(std::memory_order_relaxed) && (!end || now < *end)) {
        if (watch.ReadIfDue()) {
            bool wrote = false;
            for (const WatchedPort& port : watch.Watches()) {
                if (port.reads != 1 && !port.changedAtLastRead)
                    continue;
                WriteSeconds(out, port.lastRead - start);
                out << ' ' << port.answer << '\n';
                wrote = true;
            }
            // Lines go out as they happen, at a terminal or not: a log that
            // follows the watch is never behind.
            if (wrote && !out.flush())
                break;
        }
        if (waits.RunArrivedReports() && !out.flush())
            break;
        now = watch.Now();
        if (request.every > Clock::duration::zero()) {
            const Clock::time_point wake = end ? std::min(watch.NextRound(), *end) : watch.NextRound();
            if (wake > now)
                SleepUntil(wake);
            now = watch.Now();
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
