#pragma once

#include "event_pump.h"
#include "probe_wait.h"
#include "recording_window.h"

#include <lorvan_fake.h>
#include <wait_threads.h>

#include <gtest/gtest.h>

// Each test starts with no wait pending, the fake reset and a fresh window;
// waits a test leaves behind are released and reported before the next.
class WaitsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts a wait and returns once the fake library holds it blocked, so
    // that the fake releases waits on one card in the order they started.
    template <class T>
    void StartBlocked(std::int32_t card)
    {
        const std::size_t before = fake::PendingWaits();
        cardbench::TWaitThread::StartWait<T>(card);
        ASSERT_TRUE(fake::AwaitPendingWaits(before + 1)) << "the wait never reached the library";
    }

    bool PumpUntilLines(std::size_t count)
    {
        return PumpEventsUntil([&] { return window.lines.size() >= count; });
    }

    RecordingWindow window;
};
