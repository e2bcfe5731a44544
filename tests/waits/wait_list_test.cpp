// The waiting list as the operator sees it in the wait label, and the lines
// each finished wait appends to the results pane.

#include "waits_fixture.h"

#include <algorithm>
#include <array>
#include <string>

using cardbench::TWaitDataThread;
using cardbench::TWaitThread;
using cardbench::UpdateWaitLabel;
using cardbench::WaitingThreads;

namespace {

const std::string kNoWaiting = "No Waiting";

// Builds the full caption the label must show: the header, then the names in list order, with CR
// LF after the last one too. Waiting({"TWaitThread"}) gives "Waiting:\r\nTWaitThread\r\n".
std::string Waiting(std::initializer_list<const char*> names)
{
    std::string caption = "Waiting:\r\n";
    for (const char* name : names)
        caption += std::string(name) + "\r\n";
    return caption;
}

std::vector<std::string> Lines(std::initializer_list<const char*> lines)
{
    return {lines.begin(), lines.end()};
}

} // namespace

TEST_F(WaitsTest, LabelFollowsWaitsOnSeveralCardsThroughTheirLives)
{
    UpdateWaitLabel();
    // StartBlocked returns only once the fake holds the wait, so on card 0 the plain wait is ahead
    // of the data wait and the first release of that card ends the plain one.
    StartBlocked<TWaitThread>(0);
    StartBlocked<TWaitDataThread>(0);
    StartBlocked<TWaitThread>(1);

    // The first of the two card-0 waits finishes; the others keep their places.
    ASSERT_TRUE(fake::ReleaseWait(0, 0));
    // Each report runs before the next wait is released. Releasing all three together would let
    // the workers hand over in any order, and the captions below could not be compared one by one.
    ASSERT_TRUE(RunUntilLines(1));
    ASSERT_TRUE(fake::ReleaseWait(1, 0));
    ASSERT_TRUE(RunUntilLines(2));
    ASSERT_TRUE(fake::ReleaseWait(0, 0, {0x12, 0x34, 0x56}));
    // Two lines are there already and a successful data wait adds three, hence five.
    ASSERT_TRUE(RunUntilLines(5));

    // Seven captions: one from the direct update, one for each of the three starts and one for
    // each of the three ends.
    EXPECT_EQ(window.captions, (std::vector<std::string>{
        kNoWaiting,
        Waiting({"TWaitThread"}),
        Waiting({"TWaitThread", "TWaitDataThread"}),
        Waiting({"TWaitThread", "TWaitDataThread", "TWaitThread"}),
        Waiting({"TWaitDataThread", "TWaitThread"}),
        Waiting({"TWaitDataThread"}),
        kNoWaiting,
    }));
    // The data report appends below the earlier ones; nothing is wiped.
    EXPECT_EQ(window.lines, Lines({"WaitForIRQ got 0", "WaitForIRQ got 0",
                                   "WaitForIRQData got 0", "Lo the data:", " 12 34 56"}));
    EXPECT_TRUE(WaitingThreads.empty());
}

TEST_F(WaitsTest, WaitsOnOneCardAllReportWhenItsInterruptComes)
{
    StartBlocked<TWaitThread>(5);
    StartBlocked<TWaitThread>(6);
    StartBlocked<TWaitDataThread>(5);

    // Two of the three waits are on card 5. No data bytes are passed, so the data wait reports
    // zeros.
    EXPECT_EQ(fake::ReleaseAllWaits(5, 0), 2u);
    ASSERT_TRUE(RunReportsUntil([&] { return WaitingThreads.size() == 1; }));

    EXPECT_EQ(window.Caption(), Waiting({"TWaitThread"}));
    EXPECT_EQ(WaitingThreads.front()->FCard, 6);
    // The two workers hand over independently, so either report may come first. Sorting settles
    // that: a space sorts before letters, which puts " 00 00 00" first and "WaitForIRQ got 0"
    // ahead of "WaitForIRQData got 0".
    std::sort(window.lines.begin(), window.lines.end());
    EXPECT_EQ(window.lines, Lines({" 00 00 00", "Lo the data:", "WaitForIRQ got 0",
                                   "WaitForIRQData got 0"}));
}

TEST_F(WaitsTest, EveryPendingWaitStaysInTheCaptionBeyondWhatTheLabelShows)
{
    for (int i = 0; i < 7; ++i) {
        // Picks data waits for cards 1 and 4 and plain ones for the rest, so a change of order
        // shows in the caption.
        if (i % 3 == 1)
            StartBlocked<TWaitDataThread>(i);
        else
            StartBlocked<TWaitThread>(i);
    }
    EXPECT_EQ(window.Caption(),
              Waiting({"TWaitThread", "TWaitDataThread", "TWaitThread", "TWaitThread",
                       "TWaitDataThread", "TWaitThread", "TWaitThread"}));
    ASSERT_EQ(WaitingThreads.size(), 7u);
    // Card numbers equal start positions here, so this also tells apart waits that share a class
    // name.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(WaitingThreads[static_cast<std::size_t>(i)]->FCard, i);
}

TEST_F(WaitsTest, ReportsShowTheLibraryStatusAndTheDataOnlyOnSuccess)
{
    // The status and bytes go into the release; call and lines are what must come out. The call
    // text spells the card in hexadecimal without a sign, so 0x10 appears as 10 and -1 as
    // FFFFFFFF.
    struct Case {
        const char* name;
        bool data;
        std::int32_t card;
        std::uint32_t status;
        std::array<std::uint8_t, 3> bytes;
        const char* call;
        std::vector<std::string> lines;
    };
    // The high statuses would print as negative numbers if taken as signed: 0xFFFFFFFF must read
    // 4294967295, not -1. The failure case passes real bytes, so a report that ignored the status
    // would show them.
    const Case cases[] = {
        {"plain, success", false, 0, 0, {}, "WaitForIRQ(0)", Lines({"WaitForIRQ got 0"})},
        {"plain, status is unsigned", false, 0x10, 0xFFFFFFFF, {}, "WaitForIRQ(10)",
         Lines({"WaitForIRQ got 4294967295"})},
        {"data, success", true, 2, 0, {0x01, 0xA0, 0xFF}, "WaitForIRQData(2,3)",
         Lines({"WaitForIRQData got 0", "Lo the data:", " 01 A0 FF"})},
        {"data, zero bytes", true, 3, 0, {0, 0, 0}, "WaitForIRQData(3,3)",
         Lines({"WaitForIRQData got 0", "Lo the data:", " 00 00 00"})},
        {"data, failure hides the bytes", true, 1, 7, {0x01, 0xA0, 0xFF}, "WaitForIRQData(1,3)",
         Lines({"WaitForIRQData got 7"})},
        {"data, negative card, high status", true, -1, 0x80000000, {}, "WaitForIRQData(FFFFFFFF,3)",
         Lines({"WaitForIRQData got 2147483648"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so the lines and calls of the previous case have to
        // be dropped here.
        window.lines.clear();
        fake::ClearCalls();
        if (c.data)
            StartBlocked<TWaitDataThread>(c.card);
        else
            StartBlocked<TWaitThread>(c.card);
        ASSERT_TRUE(fake::ReleaseWait(c.card, c.status, c.bytes));
        // A case yields one line or three, so the loop waits for the list to empty instead of for
        // a line count.
        ASSERT_TRUE(RunReportsUntil([] { return WaitingThreads.empty(); }));
        EXPECT_EQ(fake::Calls(), std::vector<std::string>{c.call});
        EXPECT_EQ(window.lines, c.lines);
        EXPECT_EQ(window.Caption(), kNoWaiting);
    }
}
