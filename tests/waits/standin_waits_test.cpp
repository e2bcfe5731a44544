// The waits on the stand-in driver library itself (LORVAN.dll on Windows):
// threads blocked inside its WaitForIRQ and WaitForIRQData while the main
// thread goes on with port calls, reported when the card's interrupt comes.

#include "recording_window.h"
#include "report_loop.h"

#include <LORVAN.h>
#include <wait_threads.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using cardbench::ReportHandOver;
using cardbench::TWaitDataThread;
using cardbench::TWaitThread;
using cardbench::WaitingThreads;
using namespace std::chrono_literals;

namespace {

// Card registers, relative to the card's base.
constexpr std::uint32_t kTimer = 0x1B; // n: an interrupt every n x 10 ms
constexpr std::uint32_t kData = 0x1C;  // the three bytes an interrupt delivers

TEST(StandinWaits, WaitsBlockedInTheLibraryWhilePortCallsGoOnThenReport)
{
    RecordingWindow window;
    ReportLoop loop;
    ReportHandOver::Open(window, loop.Waker());

    // Byte writes store the data bytes without raising the interrupt.
    RelOutPortB(0, kData, 0xAA);
    RelOutPortB(0, kData + 1, 0xBB);
    RelOutPortB(0, kData + 2, 0xCC);
    TWaitThread::StartWait<TWaitThread>(0);
    TWaitThread::StartWait<TWaitDataThread>(0);
    TWaitThread::StartWait<TWaitThread>(1);
    ASSERT_EQ(WaitingThreads.size(), 3u);

    for (std::uint32_t i = 0; i < 500; ++i) {
        OutPortL(0x304, i);
        RelOutPort(1, 8, static_cast<std::uint16_t>(i));
        ASSERT_EQ(InPortL(0x304), i);
        ASSERT_EQ(RelInPort(1, 8), static_cast<std::uint16_t>(i));
    }
    EXPECT_TRUE(window.lines.empty());
    EXPECT_EQ(WaitingThreads.size(), 3u);

    // The timer raises the interrupt again and again, so a wait that reached
    // the library only after one raise ends at the next.
    RelOutPortB(0, kTimer, 0x10);
    const bool card0Reported = loop.RunUntil([] { return WaitingThreads.size() == 1; }, 10s);
    RelOutPortB(0, kTimer, 0);
    ASSERT_TRUE(card0Reported);
    EXPECT_EQ(WaitingThreads.front()->FCard, 1);
    std::vector<std::string> lines = window.lines;
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{" AA BB CC", "Lo the data:", "WaitForIRQ got 0",
                                               "WaitForIRQData got 0"}));

    RelOutPortB(1, kTimer, 1);
    const bool card1Reported = loop.RunUntil([] { return WaitingThreads.empty(); }, 10s);
    RelOutPortB(1, kTimer, 0);
    ASSERT_TRUE(card1Reported);
    EXPECT_EQ(window.lines.size(), 5u);
    EXPECT_EQ(window.Caption(), "No Waiting");
    ReportHandOver::Close();
}

} // namespace
