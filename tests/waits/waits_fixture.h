#pragma once

#include "probe_wait.h"
#include "recording_window.h"
#include "report_loop.h"

#include <lorvan_fake.h>
#include <wait_threads.h>

#include <gtest/gtest.h>

#include <functional>

// Each test starts with no wait pending, the fake reset and a fresh window
// with the report channel open; waits a test leaves behind are released and
// reported before the next. Reports run on the test's thread through its own
// ReportLoop; the Qt tests run them on Qt's event loop instead.
class WaitsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    virtual cardbench::ReportHandOver::WakeMainLoop Waker() { return loop.Waker(); }
    // Lets reports run on this thread until done() holds; false on time-out.
    virtual bool RunReportsUntil(const std::function<bool()>& done) { return loop.RunUntil(done); }

    // Starts a wait and returns once the fake library holds it blocked, so
    // that the fake releases waits on one card in the order they started.
    template <class T>
    void StartBlocked(std::int32_t card)
    {
        const std::size_t before = fake::PendingWaits();
        cardbench::TWaitThread::StartWait<T>(card);
        ASSERT_TRUE(fake::AwaitPendingWaits(before + 1)) << "the wait never reached the library";
    }

    bool RunUntilLines(std::size_t count)
    {
        return RunReportsUntil([&] { return window.lines.size() >= count; });
    }

    RecordingWindow window;
    // Counts the wake-ups even where Qt's loop runs the reports.
    ReportLoop loop;
};
