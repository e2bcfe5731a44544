// A program that closes with interrupt waits still pending, the way the
// window program does: its event loop ends, ShutdownWaits runs, the window
// closes the report channel, main returns. ctest runs it and expects exit
// code 0, promptly and without any output.
//
//   pending  waits stay blocked in the library through the exit
//   queued   a wait hands its report over after the loop has ended; it must
//            never run, and the worker must be let go to free its wait
//   racing   another thread releases every wait while ShutdownWaits runs
//   exiting  the waits are released while the process runs its exit handlers

#include "probe_wait.h"

#include <lorvan_fake.h>
#include <wait_report_pump.h>
#include <wait_threads.h>

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

using namespace cardbench;
using namespace std::chrono_literals;

namespace {

// Anything reaching the window after shutdown is a failure of the exit path.
class ClosedWindow : public WaitsWindow {
public:
    void AppendResultLine(std::string_view) override { Touch(); }
    void SetWaitLabelCaption(std::string_view) override { Touch(); }
    void ReportWaitFailure(std::string_view) override { Touch(); }
    void Touch() { if (closed) touchedAfterClose = true; }

    bool closed = false;
    bool touchedAfterClose = false;
};

// Counts the wake-ups, so that the program sees a report handed over.
class WakeCount {
public:
    void Add()
    {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }

    bool AwaitMoreThan(int count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return count_ > count; });
    }

    int Now()
    {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

void ReleaseEveryWait()
{
    fake::ReleaseAllWaits(-1, 0);
}

int Fail(int code, const char* what)
{
    std::fprintf(stderr, "wait_shutdown_child: %s\n", what);
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return Fail(2, "usage: wait_shutdown_child pending|queued|racing|exiting");
    const char* mode = argv[1];
    // Registered before Qt's own exit handlers, so it runs after them.
    if (std::strcmp(mode, "exiting") == 0)
        std::atexit(ReleaseEveryWait);

    QCoreApplication app(argc, argv);
    ClosedWindow window;
    WaitReportPump pump;
    WakeCount wakes;
    ReportHandOver::Open(window, [&] {
        wakes.Add();
        pump.Wake();
    });

    // The probe has a card of its own, so that releasing that card lets go
    // of the probe and nothing else.
    constexpr int kProbeCard = 9;
    TWaitThread::StartWait<ProbeWait>(kProbeCard);
    for (int card = 0; card < 4; ++card) {
        TWaitThread::StartWait<TWaitThread>(card);
        TWaitThread::StartWait<TWaitDataThread>(card);
    }
    if (!fake::AwaitPendingWaits(9))
        return Fail(3, "waits never reached the library");

    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();

    std::atomic<bool> go{false};
    std::thread releaser;
    if (std::strcmp(mode, "queued") == 0) {
        const int before = wakes.Now();
        if (!fake::ReleaseWait(kProbeCard, 0) || !wakes.AwaitMoreThan(before))
            return Fail(4, "the released wait never handed its report over");
    } else if (std::strcmp(mode, "racing") == 0) {
        releaser = std::thread([&] {
            while (!go.load())
                std::this_thread::yield();
            ReleaseEveryWait();
        });
    }

    window.closed = true;
    go.store(true);
    ShutdownWaits();
    ReportHandOver::Close();

    if (releaser.joinable())
        releaser.join();
    if (!WaitingThreads.empty())
        return Fail(5, "waits still listed after shutdown");
    if (std::strcmp(mode, "queued") == 0 && !ProbeWait::AwaitDestroyed(1))
        return Fail(6, "the handed-over wait was never let go");
    if (window.touchedAfterClose)
        return Fail(7, "the window was touched after shutdown");
    return 0;
}
