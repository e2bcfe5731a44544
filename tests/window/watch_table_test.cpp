/*
 * Drives a table of watched ports through its public calls, with a hand-moved clock and a fake
 * driver, and compares texts, change masks, timer requests and recordings with worked values. A
 * case usually adds rows, sets the value the fake returns, advances the clock and calls Tick,
 * which reads the ports and reports what changed and when to come back. The clock and the fake's
 * read value must be set before the Tick that is to see them. The recording cases also write a
 * file to the temporary folder and check its lines after StopRecording.
 */
#include "watch_table.h"

#include <lorvan_fake.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace cardbench;
using namespace std::chrono_literals;
using Clock = WatchTable::Clock;

// A clock the test moves by hand; step moves it at every look, as time
// passes while a batch of reads runs.
struct TestClock {
    Clock::time_point now{};
    Clock::duration step{};
    unsigned looks = 0;
    PortWatch::ClockFunction Function()
    {
        // The function captures this, so the clock must stay in place and outlive whatever holds
        // the function.
        return [this] {
            ++looks;
            // The step is added before the time is returned. With step zero, looks inside one tick
            // all see the same time, so the expected delays come out exact.
            return now += step;
        };
    }
};

class WatchTableTest : public testing::Test {
protected:
    // The fake is driven through free functions, not an object of the fixture, so its state is
    // cleared before each case.
    void SetUp() override { fake::Reset(); }

    std::vector<std::string> Cells(std::size_t row) const
    {
        std::vector<std::string> cells;
        // Relies on the columns being numbered from 0 without gaps, so a cell's place in the
        // result equals its column's number.
        for (int column = 0; column < kWatchColumnCount; ++column)
            cells.push_back(table.Cell(row, WatchColumn(column)));
        return cells;
    }

    // Must be declared before table: members are built in order and destroyed in reverse, so the
    // clock is ready when its function is handed over and is still there while the table is
    // destroyed.
    TestClock clock;
    WatchTable table{clock.Function()};
};

// Builds the bit mask a tick reports for a row, with bit n standing for the column numbered n.
// JustChanged is the fourth column, number 3, so Columns({JustChanged}) is 1 << 3 = 8.
constexpr unsigned Columns(std::initializer_list<WatchColumn> columns)
{
    unsigned mask = 0;
    for (WatchColumn column : columns)
        mask |= 1u << int(column);
    return mask;
}

TEST_F(WatchTableTest, APortAlreadyWatchedIsSelectedNotAddedAgain)
{
    EXPECT_EQ(table.Watch("0+1F>03").row, 0u);
    const WatchTable::Added again = table.Watch("0+1F>D3"); // the history's later answer of the same read
    EXPECT_FALSE(again.added);
    EXPECT_EQ(again.row, 0u);
    // Four digits after the sign instead of two ask for a wider read of the same port, which
    // counts as a different watch.
    const WatchTable::Added wider = table.Watch("0+1F>0000");
    EXPECT_TRUE(wider.added);
    EXPECT_EQ(wider.row, 1u);
    EXPECT_EQ(table.RowCount(), 2u);
    // The lookup ignores both the case of the address and the answer after the sign, so this finds
    // row 0.
    EXPECT_EQ(table.RowOf("0+1f>FF"), 0u);
    EXPECT_EQ(table.RowOf("1F>00"), std::nullopt) << "an absolute port is not a card's";
    EXPECT_EQ(table.Cell(0, WatchColumn::Read), "0+1F>03") << "the row keeps its first text until read";
    // The sign < marks a write, which cannot be watched. The throw leaves the rows as they were.
    EXPECT_THROW(table.Watch("0+1B<05"), std::invalid_argument);
    EXPECT_EQ(table.RowCount(), 2u);
}

// A row's texts through its reads: what each tick changed, and when the
// next tick is due (interval 50 ms).
TEST_F(WatchTableTest, EachTickSaysWhichCellsChangedAndWhenToComeBack)
{
    table.Watch("0+4>00");
    EXPECT_EQ(Cells(0), (std::vector<std::string>{"0+4>00", "", "", "", ""}));
    EXPECT_EQ(table.Sentence(0), "0+4>00, not read yet");
    struct Step {
        Clock::duration after; // since the step before
        std::uint32_t value;   // what the port reads
        std::vector<std::string> cells;
        // Zero means that the row must be missing from the tick's list, not listed with an empty
        // mask.
        unsigned changed;
        const char* sentence;
        // The same bits as in the JustChanged cell, as a mask: 5B to A5 differs in 5B ^ A5 = FE,
        // which is bits 7 to 1.
        std::uint32_t marked;
        Clock::duration next;
    };
    using C = WatchColumn;
    // The steps fall at 0, 50, 100, 149, 550 and 600 ms. The change at 50 ms therefore loses its
    // mark exactly at 550 ms. The first read has nothing to compare with, so it counts 0 changes
    // and marks nothing.
    const Step steps[] = {
        {0ms, 0x5A, {"0+4>5A", "5A", "0101 1010", "", "0"}, Columns({C::Read, C::Value, C::Bits, C::Changes}),
         "0+4>5A, bits 0101 1010, 0 changes", 0, 50ms},
        {50ms, 0x5B, {"0+4>5B", "5B", "0101 1011", "0", "1"}, Columns({C::Read, C::Value, C::Bits, C::JustChanged, C::Changes}),
         "0+4>5B, bits 0101 1011, 1 change", 0x01, 50ms},
        // Unchanged, but the mark stays half a second.
        {50ms, 0x5B, {"0+4>5B", "5B", "0101 1011", "0", "1"}, 0, "0+4>5B, bits 0101 1011, 1 change", 0x01, 50ms},
        // A tick 1 ms early reads nothing and asks for the 1 ms left.
        {49ms, 0x5B, {"0+4>5B", "5B", "0101 1011", "0", "1"}, 0, "0+4>5B, bits 0101 1011, 1 change", 0x01, 1ms},
        {401ms, 0x5B, {"0+4>5B", "5B", "0101 1011", "", "1"}, Columns({C::JustChanged}),
         "0+4>5B, bits 0101 1011, 1 change", 0, 50ms},
        {50ms, 0xA5, {"0+4>A5", "A5", "1010 0101", "7 6 5 4 3 2 1", "2"},
         Columns({C::Read, C::Value, C::Bits, C::JustChanged, C::Changes}), "0+4>A5, bits 1010 0101, 2 changes", 0xFE, 50ms},
    };
    int i = 0;
    for (const Step& step : steps) {
        clock.now += step.after;
        fake::SetReadValue(step.value);
        const WatchTickResult tick = table.Tick();
        EXPECT_FALSE(tick.failure) << "step " << i;
        EXPECT_EQ(Cells(0), step.cells) << "step " << i;
        EXPECT_EQ(table.Sentence(0), step.sentence) << "step " << i;
        EXPECT_EQ(table.MarkedBits(0), step.marked) << "step " << i;
        if (step.changed) {
            // An assertion that ends the case, because the next lines index the first entry.
            ASSERT_EQ(tick.changed.size(), 1u) << "step " << i;
            EXPECT_EQ(tick.changed[0].row, 0u);
            EXPECT_EQ(tick.changed[0].columns, step.changed) << "step " << i;
        } else {
            EXPECT_TRUE(tick.changed.empty()) << "step " << i;
        }
        EXPECT_EQ(tick.next, step.next) << "step " << i;
        ++i;
    }
    // Six ticks, less the one at 149 ms. The tick at 550 ms comes long after its due time and
    // still reads once, without catching up on missed rounds.
    EXPECT_EQ(table.Watches().Watches()[0].Reads(), 5u) << "the early tick read nothing";
}

// The next tick is due at the earlier of the next read and the end of the mark. Reads fall at 0,
// 300 and 600 ms and the next is due at 900. The change at 300 keeps its mark until 800, so the
// tick at 600 asks for 200 ms and the one at 800 for the remaining 100.
TEST_F(WatchTableTest, AMarkThatOutlivesItsReadGoesOffOnTime)
{
    table.SetInterval(300ms);
    table.Watch("300>00");
    table.Tick();
    clock.now += 300ms;
    fake::SetReadValue(0x80);
    EXPECT_EQ(table.Tick().next, 300ms) << "changed at the last read: marked until the next";
    clock.now += 300ms;
    const WatchTickResult unchanged = table.Tick();
    EXPECT_EQ(table.MarkedBits(0), 0x80u);
    EXPECT_EQ(unchanged.next, 200ms) << "half a second after the change, before the next round";
    clock.now += 200ms;
    const WatchTickResult off = table.Tick();
    EXPECT_EQ(table.MarkedBits(0), 0u);
    ASSERT_EQ(off.changed.size(), 1u);
    EXPECT_EQ(off.changed[0].columns, Columns({WatchColumn::JustChanged}));
    EXPECT_EQ(off.next, 100ms);
}

TEST_F(WatchTableTest, NothingWatchedNeedsNoTimerAndIntervalZeroTicksAtOnce)
{
    table.SetInterval(0ms);
    // An empty result means no timer is needed, unlike zero, which asks for another tick at once.
    EXPECT_EQ(table.Tick().next, std::nullopt);
    table.Watch("300>00");
    EXPECT_EQ(table.Tick().next, Clock::duration::zero());
    table.Stop(0);
    // Forgets the calls of the earlier tick, so that the check below sees just the last one.
    fake::ClearCalls();
    EXPECT_EQ(table.Tick().next, std::nullopt);
    EXPECT_TRUE(fake::Calls().empty()) << "nothing read with no row";
}

// At interval 0 a tick reads rounds back to back until its time is up:
// more than one round, all of every row, and not past the batch's end by
// more than one look at the clock.
TEST_F(WatchTableTest, AtIntervalZeroATickIsABatchOfRoundsBoundedInTime)
{
    table.SetInterval(0ms);
    for (const char* read : {"300>00", "301>00", "302>00", "303>00"})
        table.Watch(read);
    table.Tick(); // the first reads
    fake::ClearCalls();
    // Set after the first reads, so that time moves by 10 us per look just in the measured tick.
    clock.step = 10us;
    clock.looks = 0;
    table.Tick();
    const std::size_t reads = fake::Calls().size();
    EXPECT_EQ(reads % 4, 0u) << "whole rounds";
    // 16 rounds (64 reads) between looks; the batch ends at the first look
    // past 50 us, the fifth of 10 us each after its start.
    EXPECT_EQ(reads, 5u * 64u);
}

TEST_F(WatchTableTest, AtIntervalZeroTheTextsFollowTheReadsAtARateAScreenShows)
{
    table.SetInterval(0ms);
    table.Watch("300>00");
    fake::SetReadValue(0x01);
    ASSERT_EQ(table.Tick().changed.size(), 1u) << "a new row is shown at once";
    fake::SetReadValue(0x02);
    clock.now += 10ms;
    EXPECT_TRUE(table.Tick().changed.empty());
    EXPECT_EQ(table.Cell(0, WatchColumn::Value), "01");
    // Brings the clock to exactly kRefreshEvery after the first showing, so the limit itself
    // already counts as due.
    clock.now += WatchTable::kRefreshEvery - 10ms;
    EXPECT_EQ(table.Tick().changed.size(), 1u);
    EXPECT_EQ(table.Cell(0, WatchColumn::Value), "02");
    EXPECT_EQ(table.Cell(0, WatchColumn::Changes), "1");
}

TEST_F(WatchTableTest, ARefusedReadStopsEveryRowAndIsReturned)
{
    table.Watch("0+4>00");
    table.Watch("300>00");
    fake::ThrowOnNextCall("InPortB", "the driver refused");
    const WatchTickResult tick = table.Tick();
    // The case must end here without a failure to hand, since rethrowing a null exception pointer
    // is not allowed.
    ASSERT_TRUE(tick.failure);
    EXPECT_EQ(table.RowCount(), 0u);
    EXPECT_EQ(tick.next, std::nullopt);
    try {
        // Rethrown to get at the message. An exception of another type passes the handler and
        // fails the case.
        std::rethrow_exception(tick.failure);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the driver refused");
    }
}

TEST_F(WatchTableTest, StoppingARowSelectsTheOneInItsPlace)
{
    for (const char* read : {"300>00", "301>00", "302>00"})
        table.Watch(read);
    // Row 302 moves up from 2 to 1, so the returned selection stays at 1.
    EXPECT_EQ(table.Stop(1), 1u);
    EXPECT_EQ(table.Cell(1, WatchColumn::Read), "302>00");
    EXPECT_EQ(table.Stop(1), 0u) << "the last row went: the new last";
    EXPECT_EQ(table.Stop(7), 0u) << "no such row: nothing stops";
    EXPECT_EQ(table.RowCount(), 1u);
    EXPECT_EQ(table.Stop(0), std::nullopt);
    // Stopping in an empty table is allowed and again leaves nothing to select.
    EXPECT_EQ(table.Stop(0), std::nullopt);
}

} // namespace

namespace {

std::string FileText(const std::filesystem::path& path)
{
    // Binary mode keeps the bytes as written. A file that cannot be opened gives an empty text.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The times ("#N", microseconds) and value lines of a recording, in order,
// after its definitions.
std::vector<std::string> TimesAndValues(const std::string& text)
{
    std::vector<std::string> lines;
    // Without the marker, find returns npos and substr throws std::out_of_range, so a recording
    // without definitions fails the case.
    std::istringstream in(text.substr(text.find("$enddefinitions")));
    std::string line;
    // Drops the marker's own line.
    std::getline(in, line);
    while (std::getline(in, line)) {
        // Lines starting with $ are commands of the format, not times or values.
        if (!line.empty() && line[0] != '$')
            lines.push_back(line);
    }
    return lines;
}

class WatchTableRecording : public WatchTableTest {
protected:
    void SetUp() override
    {
        // The override hides the base version, so it must be called for the fake to be reset here
        // too.
        WatchTableTest::SetUp();
        // The case's name is part of the file name, so that cases running side by side do not
        // share a file.
        path = std::filesystem::temp_directory_path() /
               ("cardbench-watch-table-" +
                std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".vcd");
    }
    // A missing file is no error for remove, which matters for the case that records nothing.
    void TearDown() override { std::filesystem::remove(path); }
    std::filesystem::path path;
};

// Each change of a row, at its own time, in the order read; a row added
// while recording is not in the file, one stopped goes unknown.
TEST_F(WatchTableRecording, RecordsEveryNewsOfTheRowsWatchedWhenItStarted)
{
    table.Watch("300>00");
    fake::SetReadValue(0x01);
    table.Tick();
    std::string error;
    ASSERT_TRUE(table.StartRecording(path, error)) << error;
    EXPECT_TRUE(table.Recording());
    table.Watch("301>00");
    // These reads fall at 50, 100 and 150 ms after the start. The middle one repeats 03.
    for (std::uint32_t value : {0x03u, 0x03u, 0x02u}) {
        clock.now += 50ms;
        fake::SetReadValue(value);
        EXPECT_TRUE(table.Tick().recordingFailed.empty());
    }
    clock.now += 50ms;
    table.Stop(0);
    clock.now += 50ms;
    ASSERT_TRUE(table.StopRecording(error)) << error;
    EXPECT_FALSE(table.Recording());

    const std::string text = FileText(path);
    EXPECT_NE(text.find("p300 [7]"), std::string::npos) << text;
    EXPECT_EQ(text.find("p301"), std::string::npos) << "added after the start\n" << text;
    const std::vector<std::string> lines = TimesAndValues(text);
    // At 0 the value 01; 03 at 50 ms (bit 1 set), 02 at 150 ms (bit 0
    // cleared), unknown once stopped at 200 ms; the end at 250 ms.
    const auto at = [&](const char* time) {
        // Gives the index of a time's line, or the number of lines if that time is absent.
        return std::find(lines.begin(), lines.end(), std::string(time)) - lines.begin();
    };
    ASSERT_LT(at("#50000"), at("#150000")) << text;
    ASSERT_LT(at("#150000"), at("#200000")) << text;
    EXPECT_EQ(at("#100000"), std::ptrdiff_t(lines.size())) << "an unchanged read writes nothing\n" << text;
    // A distance of 2 leaves room for a single value line after the time: 03 to 02 changes bit 0
    // alone.
    EXPECT_EQ(at("#200000") - at("#150000"), 2) << "one bit changed\n" << text;
    EXPECT_EQ(lines[std::size_t(at("#200000")) + 1][0], 'x') << text;
    EXPECT_EQ(lines.back(), "#250000") << text;
}

TEST_F(WatchTableRecording, AFileThatCannotBeWrittenIsRefusedAndNothingRecords)
{
    table.Watch("300>00");
    std::string error;
    // The folder does not exist, so the file cannot be created in it.
    EXPECT_FALSE(table.StartRecording(std::filesystem::path("/nonexistent-folder") / "x.vcd", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(table.Recording());
    EXPECT_TRUE(table.StopRecording(error)) << "nothing to stop";
}

} // namespace
