#include "conversion_error.h"
#include "port_watch.h"

#include <lorvan_fake.h>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

using cardbench::PortWatch;
using cardbench::WatchedPort;
using namespace std::chrono_literals;

namespace {

// A clock the test moves by hand.
struct TestClock {
    PortWatch::Clock::time_point now{};
    PortWatch::ClockFunction Function() { return [this] { return now; }; }
};

class PortWatchTest : public testing::Test {
protected:
    void SetUp() override { fake::Reset(); }
    TestClock clock;
    PortWatch watch{clock.Function()};
};

// A watch read at each value in turn, one round each.
struct ChangeCase {
    const char* command;
    int bits;
    std::vector<std::uint32_t> values; // what the card returns, read by read
    std::vector<const char*> answers;  // the answer after each read
    std::uint64_t changes;
    std::uint32_t changedBits;         // at the last change
    std::vector<std::pair<int, std::uint64_t>> bitChanges; // bit, count; other bits 0
    const char* call;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << '"' << c.command << '"'; }

class PortWatchChanges : public testing::TestWithParam<ChangeCase> {
protected:
    void SetUp() override { fake::Reset(); }

    // The counts the table gives, after reads library calls, all the same
    // call: the one a typed command would make.
    void ExpectCountsAndCalls(std::uint64_t reads)
    {
        const ChangeCase& c = GetParam();
        const WatchedPort& w = watch.Watches()[0];
        EXPECT_EQ(w.Reads(), reads);
        EXPECT_EQ(w.Changes(), c.changes);
        EXPECT_EQ(w.ChangedBits(), c.changedBits);
        std::array<std::uint64_t, 32> expected{};
        for (auto [bit, count] : c.bitChanges)
            expected[static_cast<std::size_t>(bit)] = count;
        EXPECT_EQ(w.BitChanges(), expected);
        EXPECT_EQ(fake::Calls(), std::vector<std::string>(reads, c.call));
    }

    TestClock clock;
    PortWatch watch{clock.Function()};
};

TEST_P(PortWatchChanges, CountsChangesPerBitAtTheReadsWidth)
{
    const ChangeCase& c = GetParam();
    watch.SetInterval(0ms);
    watch.Add(c.command);
    ASSERT_EQ(watch.Watches()[0].Bits(), c.bits);
    for (std::size_t i = 0; i < c.values.size(); ++i) {
        fake::SetReadValue(c.values[i]);
        clock.now += 1ms;
        ASSERT_TRUE(watch.ReadIfDue());
        EXPECT_EQ(watch.Watches()[0].Answer(), c.answers[i]) << "read " << i;
    }
    ExpectCountsAndCalls(c.values.size());
}

// Back to back, the rounds run until one changes something: each value of
// the table is read until the next takes its place, and the watch ends with
// the same counts as above.
TEST_P(PortWatchChanges, BackToBackRoundsStopAtEachChange)
{
    const ChangeCase& c = GetParam();
    watch.Add(c.command);
    constexpr unsigned kAsked = 4;
    std::uint64_t reads = 0;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
        fake::SetReadValue(c.values[i]);
        clock.now += 1ms;
        const bool news = i == 0 || std::string(c.answers[i]) != c.answers[i - 1];
        const unsigned rounds = watch.ReadRounds(kAsked);
        EXPECT_EQ(rounds, news ? 1u : kAsked) << "read " << i;
        EXPECT_EQ(watch.LastRoundHadNews(), news) << "read " << i;
        reads += rounds;
        const WatchedPort& w = watch.Watches()[0];
        EXPECT_EQ(w.Answer(), c.answers[i]) << "read " << i;
        EXPECT_EQ(w.Reads(), reads) << "read " << i;
        EXPECT_EQ(w.ChangedAtLastRead(), news && i > 0) << "read " << i;
        EXPECT_EQ(w.WasNew(), news) << "read " << i;
        if (news) {
            EXPECT_EQ(w.NewAt(), clock.now) << "read " << i;
        }
        if (news && i > 0) {
            EXPECT_EQ(w.LastChange(), clock.now) << "read " << i;
        }
    }
    ExpectCountsAndCalls(reads);
}

INSTANTIATE_TEST_SUITE_P(Widths, PortWatchChanges, testing::Values(
    // 8 bits: the library's high byte is not the port's and never counts.
    ChangeCase{"0+4>00", 8, {0x5A, 0x5A, 0x015B, 0x5A, 0xFF5A}, {"0+4>5A", "0+4>5A", "0+4>5B", "0+4>5A", "0+4>5A"},
               2, 0x01, {{0, 2}}, "RelInPortB(0,4)"},
    ChangeCase{"300>00", 8, {0x00, 0x80, 0x81, 0x01}, {"300>00", "300>80", "300>81", "300>01"},
               3, 0x80, {{7, 2}, {0, 1}}, "InPortB(300)"},
    ChangeCase{"2F8>0000", 16, {0x0001, 0x8001, 0x8001, 0x0100}, {"2F8>0001", "2F8>8001", "2F8>8001", "2F8>0100"},
               2, 0x8101, {{15, 2}, {8, 1}, {0, 1}}, "InPort(2F8)"},
    ChangeCase{"0+6>0000", 16, {0x00FF, 0x00FF, 0x01FF}, {"0+6>00FF", "0+6>00FF", "0+6>01FF"},
               1, 0x0100, {{8, 1}}, "RelInPort(0,6)"},
    ChangeCase{"2F0>00000000", 32, {0x12345678, 0x12345679}, {"2F0>12345678", "2F0>12345679"},
               1, 0x01, {{0, 1}}, "InPortL(2F0)"},
    ChangeCase{"1+10>00000000", 32, {0, 0x80000000, 0xC0000000, 0xC0000000},
               {"1+10>00000000", "1+10>80000000", "1+10>C0000000", "1+10>C0000000"},
               2, 0x40000000, {{31, 1}, {30, 1}}, "RelInPortL(1,10)"},
    ChangeCase{"1+10>00000", 32, {0xFFFFFFFF, 0}, {"1+10>FFFFFFFF", "1+10>00000000"},
               1, 0xFFFFFFFF, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1},
                               {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1},
                               {16, 1}, {17, 1}, {18, 1}, {19, 1}, {20, 1}, {21, 1}, {22, 1}, {23, 1},
                               {24, 1}, {25, 1}, {26, 1}, {27, 1}, {28, 1}, {29, 1}, {30, 1}, {31, 1}},
               "RelInPortL(1,10)"}
));

// Refused commands: the error the operator sees, and not one library call.
struct RefusalCase {
    const char* command;
    bool conversion; // the language's own conversion error, or a refusal
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << '"' << c.command << '"'; }

class PortWatchRefusals : public testing::TestWithParam<RefusalCase> {
protected:
    void SetUp() override { fake::Reset(); }
};

TEST_P(PortWatchRefusals, RefusesAndReadsNothing)
{
    const RefusalCase& c = GetParam();
    PortWatch watch;
    try {
        watch.Add(c.command);
        ADD_FAILURE() << "accepted";
    } catch (const cardbench::ConversionError& error) {
        EXPECT_TRUE(c.conversion);
        EXPECT_STREQ(error.what(), c.message);
    } catch (const std::invalid_argument& error) {
        EXPECT_FALSE(c.conversion);
        EXPECT_STREQ(error.what(), c.message);
    }
    EXPECT_TRUE(watch.Watches().empty());
    EXPECT_FALSE(cardbench::IsWatchableRead(c.command));
    watch.ReadIfDue();
    EXPECT_TRUE(fake::Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Commands, PortWatchRefusals, testing::Values(
    RefusalCase{"300<00", false, "\"300<00\" is a write: only a read, PORT>VALUE, can be watched"},
    RefusalCase{"0+1B<05", false, "\"0+1B<05\" is a write: only a read, PORT>VALUE, can be watched"},
    RefusalCase{"300", false, "\"300\" has no operator: only a read, PORT>VALUE, can be watched"},
    RefusalCase{"", false, "\"\" has no operator: only a read, PORT>VALUE, can be watched"},
    RefusalCase{"30G>00", true, "'$30G' is not a valid integer value"},
    RefusalCase{"300>0X", true, "'$0X' is not a valid integer value"},
    RefusalCase{"300>", true, "'$' is not a valid integer value"},
    // The card converts first, as in a typed command, even with no operator.
    RefusalCase{"Z+300", true, "'$Z' is not a valid integer value"},
    RefusalCase{"1+300>123456789", true, "'$123456789' is not a valid integer value"}
));

// A port is watched once: a second read of it, however its command is
// written, finds the first watch.
TEST_F(PortWatchTest, WatchesAPortOnceByItsCardPortAndWidth)
{
    struct Pair {
        const char* first;
        const char* second;
        bool samePort;
    };
    for (const Pair& pair : {Pair{"0+1F>03", "0+1F>D3", true}, Pair{"0+1F>00", "00+001f>00", true},
                             Pair{"300>00", "0300>5A", true}, Pair{"2F8>0000", "2F8>FFFF", true},
                             Pair{"0+1F>00", "0+1F>0000", false}, Pair{"0+1F>00", "1+1F>00", false},
                             Pair{"1F>00", "0+1F>00", false}, Pair{"300>00", "301>00", false}}) {
        PortWatch watch{clock.Function()};
        EXPECT_TRUE(watch.Add(pair.first).added);
        const PortWatch::Added second = watch.Add(pair.second);
        EXPECT_EQ(second.added, !pair.samePort) << pair.first << " then " << pair.second;
        EXPECT_EQ(second.index, pair.samePort ? 0u : 1u) << pair.first << " then " << pair.second;
        ASSERT_EQ(watch.Watches().size(), pair.samePort ? 1u : 2u) << pair.first << " then " << pair.second;
        EXPECT_EQ(watch.Watches()[0].Command(), pair.first);
    }
    // One watch, one read a round.
    watch.Add("0+1F>03");
    watch.Add("0+1F>D3");
    watch.ReadIfDue();
    EXPECT_EQ(fake::Calls(), std::vector<std::string>{"RelInPortB(0,1F)"});
}

TEST_F(PortWatchTest, ReadsOnceAnIntervalByTheClock)
{
    watch.Add("300>00");
    watch.Add("1+4>0000");
    const auto start = clock.now;
    struct Step {
        std::chrono::milliseconds at;
        bool reads;
    };
    // The default interval is 50 ms; a late round does not make the next one early.
    for (const Step& step : {Step{0ms, true}, Step{0ms, false}, Step{49ms, false}, Step{50ms, true},
                             Step{99ms, false}, Step{100ms, true}, Step{230ms, true}, Step{250ms, false},
                             Step{279ms, false}, Step{280ms, true}}) {
        clock.now = start + step.at;
        fake::ClearCalls();
        EXPECT_EQ(watch.ReadIfDue(), step.reads) << step.at.count() << " ms";
        const std::vector<std::string> round{"InPortB(300)", "RelInPort(1,4)"};
        EXPECT_EQ(fake::Calls(), step.reads ? round : std::vector<std::string>{}) << step.at.count() << " ms";
    }
    EXPECT_EQ(watch.Watches()[1].Reads(), 5u);
}

TEST_F(PortWatchTest, IntervalZeroReadsEveryTimeAndTheRangeIsZeroToTenSeconds)
{
    watch.Add("300>00");
    watch.SetInterval(0ms);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(watch.ReadIfDue());
    EXPECT_EQ(watch.Watches()[0].Reads(), 3u);
    watch.SetInterval(10s);
    EXPECT_THROW(watch.SetInterval(10001ms), std::out_of_range);
    EXPECT_THROW(watch.SetInterval(-1ms), std::out_of_range);
    EXPECT_EQ(watch.Interval(), PortWatch::Clock::duration(10s));
    // The question asked before SetInterval, on the exact value.
    for (const auto& [interval, taken] : {std::pair{0ns, true}, {10s, true}, {10s + 1ns, false},
                                          {-1ns, false}, {std::chrono::nanoseconds::max(), false}})
        EXPECT_EQ(cardbench::IsWatchInterval(interval), taken) << interval.count() << " ns";
}

TEST_F(PortWatchTest, BackToBackRoundsOfMixedReadsMarkOnlyTheWatchesThatChanged)
{
    // Three widths, absolute and on a card: every read chooses its own call.
    for (const char* read : {"300>00", "2F8>0000", "1+10>00000000"})
        watch.Add(read);
    fake::SetReadValue(0x0100);
    EXPECT_EQ(watch.ReadRounds(5), 1u) << "the first round is due at once";
    fake::SetReadValue(0x0200); // the byte port still reads 00
    fake::ClearCalls();
    EXPECT_EQ(watch.ReadRounds(5), 1u);
    EXPECT_TRUE(watch.LastRoundHadNews());
    const std::vector<std::string> round{"InPortB(300)", "InPort(2F8)", "RelInPortL(1,10)"};
    EXPECT_EQ(fake::Calls(), round);
    std::vector<bool> changed;
    for (const WatchedPort& w : watch.Watches())
        changed.push_back(w.ChangedAtLastRead());
    EXPECT_EQ(changed, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(watch.Watches()[1].Answer(), "2F8>0200");

    fake::ClearCalls();
    EXPECT_EQ(watch.ReadRounds(5), 5u);
    EXPECT_FALSE(watch.LastRoundHadNews());
    std::vector<std::string> five;
    for (int i = 0; i < 5; ++i)
        five.insert(five.end(), round.begin(), round.end());
    EXPECT_EQ(fake::Calls(), five);
    for (const WatchedPort& w : watch.Watches()) {
        EXPECT_FALSE(w.ChangedAtLastRead()) << w.Command();
        EXPECT_EQ(w.Reads(), 7u) << w.Command();
        EXPECT_EQ(w.Changes(), w.Command() == "300>00" ? 0u : 1u) << w.Command();
    }
}

TEST_F(PortWatchTest, AnAddedWatchIsReadInARoundDueAtOnce)
{
    const auto start = clock.now;
    watch.Add("300>00");
    EXPECT_TRUE(watch.ReadIfDue());
    // Added in quick succession, each read at once; the next round is an
    // interval after the last of them, not pushed further away by each.
    for (const char* read : {"301>00", "302>00", "303>00"}) {
        clock.now += 10ms;
        watch.Add(read);
        EXPECT_TRUE(watch.ReadIfDue());
    }
    EXPECT_EQ(watch.Watches()[1].Reads(), 3u);
    EXPECT_EQ(watch.Watches()[3].Reads(), 1u);
    EXPECT_FALSE(watch.ReadIfDue());
    clock.now = start + 79ms;
    EXPECT_FALSE(watch.ReadIfDue());
    clock.now = start + 80ms;
    EXPECT_TRUE(watch.ReadIfDue());
    EXPECT_EQ(watch.Watches()[3].Reads(), 2u);
    watch.Remove(0);
    ASSERT_EQ(watch.Watches().size(), 3u);
    EXPECT_EQ(watch.Watches()[0].Command(), "301>00");
}

TEST_F(PortWatchTest, MarksChangedBitsUntilAnUnchangedReadAndHalfASecond)
{
    watch.SetInterval(0ms);
    watch.Add("300>00");
    const auto read = [&](std::uint32_t value) {
        fake::SetReadValue(value);
        watch.ReadIfDue();
        return watch.Watches()[0];
    };
    EXPECT_EQ(cardbench::MarkedBits(read(0x0F), clock.now), 0u) << "the first read is no change";
    const auto changedAt = clock.now += 1s;
    EXPECT_EQ(cardbench::MarkedBits(read(0x0C), clock.now), 0x03u);
    clock.now = changedAt + 499ms;
    EXPECT_EQ(cardbench::MarkedBits(read(0x0C), clock.now), 0x03u) << "unchanged, but not half a second yet";
    clock.now = changedAt + 500ms;
    EXPECT_EQ(cardbench::MarkedBits(watch.Watches()[0], clock.now), 0u);
    clock.now = changedAt + 2s;
    const auto changed = read(0x8C);
    EXPECT_EQ(cardbench::MarkedBits(changed, clock.now + 5s), 0x80u) << "still the last read's change";
}

TEST_F(PortWatchTest, SaysEachWatchInOneSentence)
{
    watch.SetInterval(0ms);
    watch.Add("0+4>00");
    EXPECT_EQ(cardbench::WatchSentence(watch.Watches()[0]), "0+4>00, not read yet");
    for (std::uint32_t value : {0x5Bu, 0x5Au, 0x5Bu, 0x5Au}) {
        fake::SetReadValue(value);
        watch.ReadIfDue();
    }
    EXPECT_EQ(cardbench::WatchSentence(watch.Watches()[0]), "0+4>5A, bits 0101 1010, 3 changes");
    watch.Add("2F8>0000");
    for (std::uint32_t value : {0x8001u, 0x8000u}) {
        fake::SetReadValue(value);
        watch.ReadIfDue();
    }
    EXPECT_EQ(cardbench::WatchSentence(watch.Watches()[1]), "2F8>8000, bits 1000 0000 0000 0000, 1 change");
}

} // namespace
