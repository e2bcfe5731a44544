#include "waits_fixture.h"

void WaitsTest::SetUp()
{
    fake::Reset();
    ProbeWait::Reset();
    window.Clear();
    cardbench::AttachWaitsWindow(&window);
    ASSERT_TRUE(cardbench::WaitingThreads.empty()) << "an earlier test left waits listed";
}

void WaitsTest::TearDown()
{
    ProbeWait::onReport = nullptr;
    window.onLine = nullptr;
    window.onFailure = nullptr;
    fake::ReleaseAllWaits(-1, 0xDEAD);
    EXPECT_TRUE(PumpEventsUntil([] { return cardbench::WaitingThreads.empty(); }))
        << "waits still listed after all were released";
    cardbench::AttachWaitsWindow(nullptr);
}
