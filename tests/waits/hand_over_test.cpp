// How a finished wait reaches the main thread: when its report runs, what
// the worker does meanwhile, and what happens when starting, waking the main
// loop or reporting fails. The reports run in the test's own loop here.

#include "waits_fixture.h"

#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

using cardbench::ReportHandOver;
using cardbench::TWaitDataThread;
using cardbench::TWaitThread;
using cardbench::WaitingThreads;
using namespace std::chrono_literals;

namespace {

// Stands in for a system that has no thread left to give.
void NoThreadLeft(void (*)(void*), void*)
{
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

void BusyFor(std::chrono::milliseconds time)
{
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until) {
    }
}

bool AwaitParkedThread()
{
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (cardbench::ParkedWaitThreads() == 0) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace

TEST_F(WaitsTest, ReportRunsWhenTheLoopRunsItWhileTheWorkerWaitsForIt)
{
    const std::thread::id mainThread = std::this_thread::get_id();
    bool reportOnMainThread = false;
    std::size_t freedBeforeReport = 99;
    ProbeWait::onReport = [&](ProbeWait&) {
        reportOnMainThread = std::this_thread::get_id() == mainThread;
        freedBeforeReport = ProbeWait::Destroyed();
    };
    StartBlocked<ProbeWait>(3);
    ASSERT_TRUE(fake::ReleaseWait(3, 0));
    ASSERT_TRUE(loop.AwaitWakes(1));

    // Handed over, but the loop has not run it: nothing reported or unlisted.
    EXPECT_TRUE(window.lines.empty());
    EXPECT_EQ(WaitingThreads.size(), 1u);

    ASSERT_TRUE(RunUntilLines(1));
    EXPECT_EQ(window.lines.front(), "WaitForIRQ got 0");
    EXPECT_TRUE(reportOnMainThread);
    EXPECT_EQ(freedBeforeReport, 0u) << "the worker freed its wait before the report ran";
    ASSERT_TRUE(ProbeWait::AwaitDestroyed(1));
    EXPECT_NE(ProbeWait::LastDestroyingThread(), mainThread)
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
    ASSERT_TRUE(RunUntilLines(3 * kWaits));

    // Each report's three lines stay together, whatever order they came in.
    std::set<std::string> dataLines;
    for (std::size_t i = 0; i < window.lines.size(); i += 3) {
        EXPECT_EQ(window.lines[i], "WaitForIRQData got 0");
        EXPECT_EQ(window.lines[i + 1], "Lo the data:");
        dataLines.insert(window.lines[i + 2]);
    }
    EXPECT_EQ(dataLines, (std::set<std::string>{" 00 00 00", " 01 01 01", " 02 02 02",
                                                 " 03 03 03", " 04 04 04", " 05 05 05"}));
    EXPECT_EQ(window.Caption(), "No Waiting");
}

// Reports slower than a slice: one call runs some of them and leaves the
// rest for the loop's next turn, so the loop can answer other events between.
TEST_F(WaitsTest, ABurstOfSlowReportsRunsInSlices)
{
    constexpr int kWaits = 4;
    for (int card = 0; card < kWaits; ++card)
        StartBlocked<ProbeWait>(card);
    ProbeWait::onReport = [](ProbeWait&) { BusyFor(20ms); };
    for (int card = 0; card < kWaits; ++card)
        ASSERT_TRUE(fake::ReleaseWait(card, 0));
    ASSERT_TRUE(loop.AwaitWakes(kWaits));

    EXPECT_TRUE(ReportHandOver::RunQueuedReports()) << "nothing left for the next turn";
    EXPECT_GE(window.lines.size(), 1u);
    EXPECT_LT(window.lines.size(), std::size_t{kWaits});
    ASSERT_TRUE(RunUntilLines(kWaits));
    EXPECT_FALSE(ReportHandOver::RunQueuedReports());
}

TEST_F(WaitsTest, FailingReportStillUnlistsItsWaitAndLetsTheWorkerEnd)
{
    StartBlocked<TWaitThread>(1);
    StartBlocked<ProbeWait>(2);
    StartBlocked<TWaitThread>(3);
    ProbeWait::onReport = [](ProbeWait&) { throw std::runtime_error("report broke"); };

    ASSERT_TRUE(fake::ReleaseWait(2, 0));
    ASSERT_TRUE(RunReportsUntil([&] { return !window.failures.empty(); }));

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
    ASSERT_TRUE(RunReportsUntil([&] { return !window.failures.empty(); }));

    EXPECT_EQ(window.failures, std::vector<std::string>{"driver fault"});
    EXPECT_TRUE(window.lines.empty());
    EXPECT_TRUE(WaitingThreads.empty());
    EXPECT_EQ(window.Caption(), "No Waiting");
    EXPECT_TRUE(ProbeWait::AwaitDestroyed(1));
}

TEST_F(WaitsTest, WaitWhoseThreadCannotStartIsUnlistedFreedAndRaised)
{
    StartBlocked<TWaitThread>(1);
    try {
        TWaitThread::StartWait<ProbeWait>(4, NoThreadLeft);
        FAIL() << "no error raised";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::resource_unavailable_try_again);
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

// A wait's thread, once its wait is reported and freed, is parked and takes
// the next wait instead of ending (on Windows it never ends, so none is ever
// in the middle of ending when the process exits).
TEST_F(WaitsTest, ReportedWaitsThreadIsParkedAndTakesTheNextWait)
{
    const std::size_t startedBefore = cardbench::WaitThreadsStarted();
    for (std::size_t round = 1; round <= 3; ++round) {
        StartBlocked<ProbeWait>(1);
        ASSERT_TRUE(fake::ReleaseWait(1, 0));
        ASSERT_TRUE(RunUntilLines(round));
        ASSERT_TRUE(ProbeWait::AwaitDestroyed(round));
        ASSERT_TRUE(AwaitParkedThread()) << "round " << round << ": no thread was parked";
    }
    EXPECT_LE(cardbench::WaitThreadsStarted() - startedBefore, 1u)
        << "each wait made a thread of its own";
}

// The main loop could not take the wake-up (no memory for one more event):
// the worker neither ends the program nor gives up, but tries again.
TEST_F(WaitsTest, WakeUpThatFailsIsTriedAgainUntilTheReportRuns)
{
    StartBlocked<TWaitThread>(5);
    loop.FailNextWakes(2);
    ASSERT_TRUE(fake::ReleaseWait(5, 0));
    ASSERT_TRUE(RunUntilLines(1));
    EXPECT_EQ(loop.FailedWakes(), 2);
    EXPECT_EQ(window.lines, std::vector<std::string>{"WaitForIRQ got 0"});
    EXPECT_EQ(window.Caption(), "No Waiting");
}

TEST_F(WaitsTest, NoWaitStartsWhileItsReportWouldHaveNowhereToGo)
{
    ReportHandOver::Close();
    EXPECT_THROW(TWaitThread::StartWait<ProbeWait>(1), std::logic_error);
    EXPECT_EQ(ProbeWait::Destroyed(), 1u);
    EXPECT_TRUE(WaitingThreads.empty());
    EXPECT_TRUE(fake::Calls().empty());
}

TEST_F(WaitsTest, OnlyOneWindowAtATimeReceivesReports)
{
    RecordingWindow other;
    EXPECT_THROW(ReportHandOver::Open(other, loop.Waker()), std::logic_error);
    EXPECT_EQ(ReportHandOver::Window(), &window);
}

// Between one window and the next (the channel closed), a wait that ends
// keeps its report until the next window opens the channel.
TEST_F(WaitsTest, ReportHandedOverWhileClosedGoesToTheNextWindow)
{
    StartBlocked<TWaitThread>(7);
    ReportHandOver::Close();
    ASSERT_TRUE(fake::ReleaseWait(7, 0));

    RecordingWindow next;
    ReportHandOver::Open(next, loop.Waker());
    EXPECT_TRUE(loop.RunUntil([&] { return !next.lines.empty(); }));
    ReportHandOver::Close();
    EXPECT_EQ(next.lines, std::vector<std::string>{"WaitForIRQ got 0"});
    EXPECT_EQ(next.captions, std::vector<std::string>{"No Waiting"});
    EXPECT_TRUE(window.lines.empty());
}
