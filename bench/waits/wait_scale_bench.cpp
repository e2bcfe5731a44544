// A thousand interrupt waits pending at once on the stand-in library, all
// ended by one interrupt on card 0. Measures the memory each pending wait
// costs, what a start costs with the list that long, the time from the
// interrupt to the last report, and the longest stall of the event loop
// while the reports come in: once with a label and a results pane as the
// window has them, once with a window that only counts.
//
//   wait_scale_bench [waits]     (default 1000; offscreen unless
//                                 QT_QPA_PLATFORM says otherwise)

#include "bench_window.h"
#include "resident_memory.h"

#include <LORVAN.h>
#include <wait_report_pump.h>
#include <wait_threads.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace cardbench;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr std::int32_t kCard = 0;
constexpr std::uint32_t kDataPort = 0x1C;  // 1C..1E: bytes sent with the interrupt
constexpr std::uint32_t kRaisePort = 0x1F; // a write raises the card's interrupt

// Counts the waits that have reached the library call.
std::atomic<int> entered{0};

class CountedWait : public TWaitThread {
protected:
    void Execute() override
    {
        ++entered;
        TWaitThread::Execute();
    }
};

class CountedDataWait : public TWaitDataThread {
protected:
    void Execute() override
    {
        ++entered;
        TWaitDataThread::Execute();
    }
};

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Runs the event loop until the list is empty; returns the longest gap
// between ticks of a 1 ms timer, i.e. how long the window went unanswered.
Clock::duration PumpUntilReported(Clock::duration timeout)
{
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(1);
    Clock::time_point last = Clock::now();
    const Clock::time_point deadline = last + timeout;
    Clock::duration longest{};
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
        if (WaitingThreads.empty() || now > deadline)
            loop.quit();
    });
    tick.start();
    loop.exec();
    return longest;
}

struct Round {
    int waits = 0;
    bool allListed = false;
    bool allReported = false; // the list emptied and every report's lines arrived
    double bytesPerWait = 0;
    double lastStartsMs = 0; // average of the last ten starts
    double interruptToLastReportMs = 0;
    double longestStallMs = 0;
};

Round RunRound(BenchWindow& window, int waits)
{
    Round round;
    round.waits = waits;
    entered = 0;
    const int linesBefore = window.ResultLines();
    const std::size_t residentBefore = ResidentBytes();

    Clock::time_point lastStarts{};
    for (int i = 0; i < waits; ++i) {
        if (i == waits - 10)
            lastStarts = Clock::now();
        if (i % 2 == 0)
            TWaitThread::StartWait<CountedWait>(kCard);
        else
            TWaitThread::StartWait<CountedDataWait>(kCard);
    }
    round.lastStartsMs = Ms(Clock::now() - lastStarts) / std::min(waits, 10);

    // Every thread has reached the library; give the last ones time to block
    // in it, or the interrupt would come before they wait for it.
    const Clock::time_point deadline = Clock::now() + 30s;
    while (entered.load() < waits && Clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(200ms);

    round.bytesPerWait = (static_cast<double>(ResidentBytes()) - residentBefore) / waits;
    std::size_t captionLines = 0;
    for (std::size_t at = window.Caption().find("\r\n"); at != std::string::npos;
         at = window.Caption().find("\r\n", at + 2))
        ++captionLines;
    round.allListed = static_cast<int>(WaitingThreads.size()) == waits
                      && captionLines == static_cast<std::size_t>(waits) + 1;

    const Clock::time_point raised = Clock::now();
    RelOutPortB(kCard, kRaisePort, 1);
    round.longestStallMs = Ms(PumpUntilReported(30s));
    round.interruptToLastReportMs = Ms(window.LastEmptied() - raised);

    // A plain report is one line, a data report three.
    const int expectedLines = (waits + 1) / 2 + 3 * (waits / 2);
    round.allReported = WaitingThreads.empty() && window.Failures() == 0
                        && window.ResultLines() - linesBefore == expectedLines;
    return round;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int waits = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (waits < 10) {
        std::fprintf(stderr, "usage: wait_scale_bench [waits >= 10]\n");
        return 2;
    }

    BenchWindow window;
    window.show();
    WaitReportPump pump;
    ReportHandOver::Open(window, [&pump] { pump.Wake(); });
    RelOutPortB(kCard, kDataPort, 0x01);
    RelOutPortB(kCard, kDataPort + 1, 0xA0);
    RelOutPortB(kCard, kDataPort + 2, 0xFF);

    RunRound(window, 20); // warm-up: fonts, caches, the report channel
    bool ok = true;
    for (bool widgets : {true, false}) {
        window.SetWidgetsUsed(widgets);
        const Round round = RunRound(window, waits);
        std::printf("%s\n", widgets ? "label and results pane" : "counting window only");
        std::printf("  waits pending at once        %d\n", round.waits);
        std::printf("  all listed in the caption    %s\n", round.allListed ? "yes" : "NO");
        std::printf("  memory per pending wait      %.1f KiB resident\n", round.bytesPerWait / 1024);
        std::printf("  one start, list that long    %.3f ms\n", round.lastStartsMs);
        std::printf("  interrupt to last report     %.1f ms\n", round.interruptToLastReportMs);
        std::printf("  longest event-loop stall     %.1f ms\n", round.longestStallMs);
        std::printf("  all reported, one interrupt  %s\n", round.allReported ? "yes" : "NO");
        ok = ok && round.allListed && round.allReported;
    }
    ShutdownWaits();
    ReportHandOver::Close();
    return ok ? 0 : 1;
}
