/*
 * Resets the fake library, probe, window and loop before each test opens the report channel, and
 * afterwards drains leftover waits through that channel before closing it.
 */
#include "waits_fixture.h"

using cardbench::ReportHandOver;

void WaitsTest::SetUp()
{
    fake::Reset();
    ProbeWait::Reset();
    window.Clear();
    loop.Reset();
    ASSERT_TRUE(cardbench::WaitingThreads.empty()) << "an earlier test left waits listed";
    ReportHandOver::Open(window, Waker());
}

void WaitsTest::TearDown()
{
    // These hooks may capture locals of the finished test body, so they go before the drain runs
    // more reports.
    ProbeWait::onReport = nullptr;
    window.onLine = nullptr;
    window.onFailure = nullptr;
    if (!ReportHandOver::IsOpen())
        ReportHandOver::Open(window, Waker());
    fake::ReleaseAllWaits(-1, 0xDEAD);
    EXPECT_TRUE(RunReportsUntil([] { return cardbench::WaitingThreads.empty(); }))
        << "waits still listed after all were released";
    ReportHandOver::Close();
}
