// The window's side of the hand-over: reports handed over by wait threads
// run on Qt's event loop through WaitReportPump, whenever the loop takes
// events, modal loops included, and never in the middle of another handler.

#include "event_pump.h"
#include "message_box.h"
#include "waits_fixture.h"

#include <wait_report_pump.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <stdexcept>

using cardbench::ReportHandOver;
using cardbench::TWaitThread;
using cardbench::WaitingThreads;
using namespace std::chrono_literals;

namespace {

class PumpedWaitsTest : public WaitsTest {
protected:
    // The fixture's loop only counts the wake-ups; the pump runs the reports.
    ReportHandOver::WakeMainLoop Waker() override
    {
        return [this] {
            loop.Wake();
            pump.Wake();
        };
    }

    bool RunReportsUntil(const std::function<bool()>& done) override
    {
        return PumpEventsUntil(done);
    }

    cardbench::WaitReportPump pump;
};

bool OnMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

TEST_F(PumpedWaitsTest, ReportRunsOnTheMainThreadWhenTheEventLoopTurns)
{
    bool reportOnMainThread = false;
    ProbeWait::onReport = [&](ProbeWait&) { reportOnMainThread = OnMainThread(); };
    StartBlocked<ProbeWait>(3);
    ASSERT_TRUE(fake::ReleaseWait(3, 0));
    ASSERT_TRUE(loop.AwaitWakes(1));
    EXPECT_TRUE(window.lines.empty()) << "reported before the loop turned";

    ASSERT_TRUE(RunUntilLines(1));
    EXPECT_EQ(window.lines.front(), "WaitForIRQ got 0");
    EXPECT_TRUE(reportOnMainThread);
    EXPECT_TRUE(ProbeWait::AwaitDestroyed(1));
}

// A burst of slow reports must not freeze the window: the event loop turns
// between them, so a timer posted by the first runs before the last.
TEST_F(PumpedWaitsTest, BurstOfReportsLetsTheEventLoopTurnInBetween)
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
    ASSERT_TRUE(loop.AwaitWakes(kWaits));

    ASSERT_TRUE(RunUntilLines(kWaits));
    ASSERT_TRUE(PumpEventsUntil([&] { return reportsWhenTimerRan != -1; }));
    EXPECT_LT(reportsWhenTimerRan, kWaits);
}

// A handler that opens a message box runs a modal loop; a wait that ends
// meanwhile is reported at once, behind the box.
TEST_F(PumpedWaitsTest, ReportArrivesBehindAnOpenMessageBox)
{
    StartBlocked<TWaitThread>(2);
    bool boxOpen = false;
    bool reportedBehindBox = false;
    bool handlerDone = false;
    window.onLine = [&](const std::string&) { reportedBehindBox = boxOpen; };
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
TEST_F(PumpedWaitsTest, ReportNeverRunsInTheMiddleOfAHandler)
{
    StartBlocked<TWaitThread>(4);
    bool handlerDone = false;
    std::size_t linesWhenHandlerEnded = 99;
    QTimer::singleShot(0, [&] {
        fake::ReleaseWait(4, 0);
        EXPECT_TRUE(loop.AwaitWakes(1));
        linesWhenHandlerEnded = window.lines.size();
        handlerDone = true;
    });
    ASSERT_TRUE(PumpEventsUntil([&] { return handlerDone && !window.lines.empty(); }));
    EXPECT_EQ(linesWhenHandlerEnded, 0u);
}

// The window shows a failure in a modal box; reports keep arriving behind it.
TEST_F(PumpedWaitsTest, ReportsArriveWhileAFailureIsBeingShown)
{
    StartBlocked<ProbeWait>(8);
    StartBlocked<TWaitThread>(9);
    ProbeWait::onReport = [](ProbeWait&) { throw std::runtime_error("report broke"); };
    bool boxOpen = false;
    bool reportedBehindBox = false;
    window.onLine = [&](const std::string&) { reportedBehindBox = boxOpen; };
    window.onFailure = [&] {
        boxOpen = true;
        fake::ReleaseWait(9, 0);
        ShowMessageBoxUntil([&] { return !window.lines.empty(); });
        boxOpen = false;
    };

    ASSERT_TRUE(fake::ReleaseWait(8, 0));
    ASSERT_TRUE(PumpEventsUntil([&] { return !window.failures.empty() && !boxOpen; }));
    EXPECT_TRUE(reportedBehindBox);
    EXPECT_EQ(window.lines, std::vector<std::string>{"WaitForIRQ got 0"});
    EXPECT_TRUE(WaitingThreads.empty());
}
