// The report pump's own rule, with a recording post function and a scripted
// slice instead of a toolkit: one message waiting at most, cleared before a
// slice runs, posted again while reports are left, and everything run at
// once when no message can be posted.

#include "report_pump.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace {

using cardbench::ReportPump;

struct ScriptedLoop {
    int posts = 0;
    int failingPosts = 0; // the next ones throw
    std::deque<bool> slices; // what each slice returns: true while reports are left
    int slicesRun = 0;
    std::function<void()> duringSlice;

    ReportPump Pump()
    {
        return ReportPump(
            [this] {
                if (failingPosts > 0) {
                    --failingPosts;
                    throw std::runtime_error("queue full");
                }
                ++posts;
            },
            [this] {
                ++slicesRun;
                if (duringSlice)
                    duringSlice();
                const bool left = !slices.empty() && slices.front();
                if (!slices.empty())
                    slices.pop_front();
                return left;
            });
    }
};

TEST(ReportPumpValues, ManyWakeUpsPostOneMessageUntilItRuns)
{
    ScriptedLoop loop;
    ReportPump pump = loop.Pump();
    pump.Wake();
    pump.Wake();
    pump.Wake();
    EXPECT_EQ(loop.posts, 1);
    loop.slices = {false};
    EXPECT_FALSE(pump.RunReports());
    EXPECT_EQ(loop.posts, 1) << "nothing left: no new message";
    pump.Wake();
    EXPECT_EQ(loop.posts, 2) << "the message ran: the next wake-up posts again";
}

TEST(ReportPumpValues, ReportsLeftPostTheNextTurnAndAWakeUpAddsNone)
{
    ScriptedLoop loop;
    ReportPump pump = loop.Pump();
    pump.Wake();
    loop.slices = {true, true, false};
    EXPECT_TRUE(pump.RunReports());
    EXPECT_EQ(loop.posts, 2);
    pump.Wake(); // a worker hands over while the next turn is waiting
    EXPECT_EQ(loop.posts, 2);
    EXPECT_TRUE(pump.RunReports());
    EXPECT_FALSE(pump.RunReports());
    EXPECT_EQ(loop.posts, 3);
    EXPECT_EQ(loop.slicesRun, 3);
}

// A report handed over while a slice runs, after the slice has looked at the
// queue, must not wait for a message that was never posted.
TEST(ReportPumpValues, AWakeUpDuringASlicePostsANewMessage)
{
    ScriptedLoop loop;
    ReportPump pump = loop.Pump();
    pump.Wake();
    loop.slices = {false};
    loop.duringSlice = [&] { pump.Wake(); };
    EXPECT_FALSE(pump.RunReports());
    EXPECT_EQ(loop.posts, 2);
}

TEST(ReportPumpValues, AFailedPostIsTriedAgainAtTheNextWakeUp)
{
    ScriptedLoop loop;
    ReportPump pump = loop.Pump();
    loop.failingPosts = 1;
    EXPECT_THROW(pump.Wake(), std::runtime_error);
    EXPECT_EQ(loop.posts, 0);
    pump.Wake();
    EXPECT_EQ(loop.posts, 1);
}

TEST(ReportPumpValues, WhenTheNextTurnCannotBePostedEveryReportRunsNow)
{
    ScriptedLoop loop;
    ReportPump pump = loop.Pump();
    pump.Wake();
    loop.slices = {true, true, true, false};
    loop.failingPosts = 1;
    EXPECT_FALSE(pump.RunReports());
    EXPECT_EQ(loop.slicesRun, 4) << "drained to the end";
    EXPECT_EQ(loop.posts, 1);
    pump.Wake();
    EXPECT_EQ(loop.posts, 2) << "and the pump posts again afterwards";
}

} // namespace
