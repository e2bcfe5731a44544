// How a finished wait reaches the main thread: when its report runs, what
// the worker does meanwhile, and what happens when starting or reporting fails.

#include "message_box.h"
#include "waits_fixture.h"

#include <detached_thread.h>
#include <report_hand_over.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <set>
#include <stdexcept>
#include <system_error>

using cardbench::ReportHandOver;
using cardbench::TWaitDataThread;
using cardbench::TWaitThread;
using cardbench::WaitingThreads;
using namespace std::chrono_literals;

namespace {

bool OnMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

TEST_F(WaitsTest, ReportRunsWhenTheLoopTurnsWhileTheWorkerWaitsForIt)
{
    bool reportOnMainThread = false;
    std::size_t freedBeforeReport = 99;
    ProbeWait::onReport = [&](ProbeWait&) {
        reportOnMainThread = OnMainThread();
        freedBeforeReport = ProbeWait::Destroyed();
    };
    StartBlocked<ProbeWait>(3);
    ASSERT_TRUE(fake::ReleaseWait(3, 0));
    ASSERT_TRUE(ReportHandOver::AwaitQueuedReports(1, 5s));

    // Handed over, but the loop has not turned: nothing reported or unlisted.
    EXPECT_TRUE(window.lines.empty());
    EXPECT_EQ(WaitingThreads.size(), 1u);

    ASSERT_TRUE(PumpUntilLines(1));
    EXPECT_EQ(window.lines.front(), "WaitForIRQ got 0");
    EXPECT_TRUE(reportOnMainThread);
    EXPECT_EQ(freedBeforeReport, 0u) << "the worker freed its wait before the report ran";
    ASSERT_TRUE(ProbeWait::AwaitDestroyed(1));
    EXPECT_NE(ProbeWait::LastDestroyingThread(), std::this_thread::get_id())
        << "the worker, not the main thread, frees its wait";
}

TEST_F(WaitsTest, ReportsOfManyWorkersRunOneAfterTheOther)
{
    constexpr int kWaits = 6;
    for (int card = 0; card < kWaits; ++card)
        StartBlocked<TWaitDataThread>(card);
    for (int card = 0; card < kWaits; ++card) {
        const auto b = static_cast<std::uint8_t>(card);
        ASSERT_TRUE(fake::ReleaseWait(card, 0, {b, b, b}));
    }
    ASSERT_TRUE(PumpUntilLines(3 * kWaits));

    // Each report's three lines stay together, whatever order they came in.
    std::set<QString> dataLines;
    for (std::size_t i = 0; i < window.lines.size(); i += 3) {
        EXPECT_EQ(window.lines[i], "WaitForIRQData got 0");
        EXPECT_EQ(window.lines[i + 1], "Lo the data:");
        dataLines.insert(window.lines[i + 2]);
    }
    EXPECT_EQ(dataLines, (std::set<QString>{" 00 00 00", " 01 01 01", " 02 02 02",
                                             " 03 03 03", " 04 04 04", " 05 05 05"}));
    EXPECT_EQ(window.Caption(), "No Waiting");
}

// A burst of slow reports must not freeze the window: the event loop turns
// between them, so a timer posted by the first runs before the last.
TEST_F(WaitsTest, BurstOfReportsLetsTheEventLoopTurnInBetween)
{
    constexpr int kWaits = 4;
    for (int card = 0; card < kWaits; ++card)
        StartBlocked<ProbeWait>(card);
    int reportsRun = 0;
    int reportsWhenTimerRan = -1;
    ProbeWait::onReport = [&](ProbeWait&) {
        if (reportsRun++ == 0)
            QTimer::singleShot(0, [&] { reportsWhenTimerRan = reportsRun; });
        // Slower than a slice of the loop's time.
        const auto until = std::chrono::steady_clock::now() + 20ms;
        while (std::chrono::steady_clock::now() < until) {
        }
    };
    for (int card = 0; card < kWaits; ++card)
        ASSERT_TRUE(fake::ReleaseWait(card, 0));
    ASSERT_TRUE(ReportHandOver::AwaitQueuedReports(kWaits, 5s));

    ASSERT_TRUE(PumpUntilLines(kWaits));
    ASSERT_TRUE(PumpEventsUntil([&] { return reportsWhenTimerRan != -1; }));
    EXPECT_LT(reportsWhenTimerRan, kWaits);
}

// A handler that opens a message box runs a modal loop; a wait that ends
// meanwhile is reported at once, behind the box.
TEST_F(WaitsTest, ReportArrivesBehindAnOpenMessageBox)
{
    StartBlocked<TWaitThread>(2);
    bool boxOpen = false;
    bool reportedBehindBox = false;
    bool handlerDone = false;
    window.onLine = [&](const QString&) { reportedBehindBox = boxOpen; };
    QTimer::singleShot(0, [&] {
        boxOpen = true;
        fake::ReleaseWait(2, 0);
        ShowMessageBoxUntil([&] { return !window.lines.empty(); });
        boxOpen = false;
        handlerDone = true;
    });
    ASSERT_TRUE(PumpEventsUntil([&] { return handlerDone; }));
    EXPECT_TRUE(reportedBehindBox);
    EXPECT_EQ(window.Caption(), "No Waiting");
}

// The handler here blocks without taking events until the report has been
// handed over; the report must wait for the handler to return.
TEST_F(WaitsTest, ReportNeverRunsInTheMiddleOfAHandler)
{
    StartBlocked<TWaitThread>(4);
    bool handlerDone = false;
    std::size_t linesWhenHandlerEnded = 99;
    QTimer::singleShot(0, [&] {
        fake::ReleaseWait(4, 0);
        EXPECT_TRUE(ReportHandOver::AwaitQueuedReports(1, 5s));
        linesWhenHandlerEnded = window.lines.size();
        handlerDone = true;
    });
    ASSERT_TRUE(PumpEventsUntil([&] { return handlerDone && !window.lines.empty(); }));
    EXPECT_EQ(linesWhenHandlerEnded, 0u);
}

TEST_F(WaitsTest, FailingReportStillUnlistsItsWaitAndLetsTheWorkerEnd)
{
    StartBlocked<TWaitThread>(1);
    StartBlocked<ProbeWait>(2);
    StartBlocked<TWaitThread>(3);
    ProbeWait::onReport = [](ProbeWait&) { throw std::runtime_error("report broke"); };

    ASSERT_TRUE(fake::ReleaseWait(2, 0));
    ASSERT_TRUE(PumpEventsUntil([&] { return !window.failures.empty(); }));

    EXPECT_EQ(window.failures, std::vector<std::string>{"report broke"});
    EXPECT_TRUE(window.lines.empty());
    ASSERT_EQ(WaitingThreads.size(), 2u);
    EXPECT_EQ(WaitingThreads[0]->FCard, 1);
    EXPECT_EQ(WaitingThreads[1]->FCard, 3);
    EXPECT_EQ(window.Caption(), "Waiting:\r\nTWaitThread\r\nTWaitThread\r\n");
    EXPECT_TRUE(ProbeWait::AwaitDestroyed(1));
}

TEST_F(WaitsTest, LibraryWaitThatThrowsIsShownAsAFailureAndUnlisted)
{
    fake::ThrowOnNextCall("WaitForIRQ", "driver fault");
    TWaitThread::StartWait<ProbeWait>(6);
    ASSERT_TRUE(PumpEventsUntil([&] { return !window.failures.empty(); }));

    EXPECT_EQ(window.failures, std::vector<std::string>{"driver fault"});
    EXPECT_TRUE(window.lines.empty());
    EXPECT_TRUE(WaitingThreads.empty());
    EXPECT_EQ(window.Caption(), "No Waiting");
    EXPECT_TRUE(ProbeWait::AwaitDestroyed(1));
}

// The window shows a failure in a modal box; reports keep arriving behind it.
TEST_F(WaitsTest, ReportsArriveWhileAFailureIsBeingShown)
{
    StartBlocked<ProbeWait>(8);
    StartBlocked<TWaitThread>(9);
    ProbeWait::onReport = [](ProbeWait&) { throw std::runtime_error("report broke"); };
    bool boxOpen = false;
    bool reportedBehindBox = false;
    window.onLine = [&](const QString&) { reportedBehindBox = boxOpen; };
    window.onFailure = [&] {
        boxOpen = true;
        fake::ReleaseWait(9, 0);
        ShowMessageBoxUntil([&] { return !window.lines.empty(); });
        boxOpen = false;
    };

    ASSERT_TRUE(fake::ReleaseWait(8, 0));
    ASSERT_TRUE(PumpEventsUntil([&] { return !window.failures.empty() && !boxOpen; }));
    EXPECT_TRUE(reportedBehindBox);
    EXPECT_EQ(window.lines, std::vector<QString>{"WaitForIRQ got 0"});
    EXPECT_TRUE(WaitingThreads.empty());
}

TEST_F(WaitsTest, WaitWhoseThreadCannotStartIsUnlistedFreedAndRaised)
{
    StartBlocked<TWaitThread>(1);
    cardbench::FailNextThreadStartForTesting(EAGAIN);
    try {
        TWaitThread::StartWait<ProbeWait>(4);
        FAIL() << "no error raised";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EAGAIN);
        EXPECT_STREQ(error.what(), "Cannot start a wait thread: Resource temporarily unavailable");
    }
    EXPECT_EQ(ProbeWait::Destroyed(), 1u);
    ASSERT_EQ(WaitingThreads.size(), 1u);
    EXPECT_EQ(WaitingThreads.front()->FCard, 1);
    const auto& captions = window.captions;
    ASSERT_GE(captions.size(), 2u);
    EXPECT_EQ(captions[captions.size() - 2], "Waiting:\r\nTWaitThread\r\nTWaitThread\r\n");
    EXPECT_EQ(captions.back(), "Waiting:\r\nTWaitThread\r\n");

    // The next start works again.
    StartBlocked<TWaitThread>(2);
    EXPECT_EQ(WaitingThreads.size(), 2u);
}
