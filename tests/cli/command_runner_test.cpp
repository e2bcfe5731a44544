// The runner loop and the argument parsing, on the scripted fake driver.

#include "cli_options.h"
#include "command_runner.h"

#include <lorvan_fake.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <streambuf>

namespace {

using cardbench::cli::CliOptions;
using cardbench::cli::CommandRunner;
using cardbench::cli::WaitRequest;

// An empty input gives no command at all, while a bare line feed gives an empty one, so "\n\r\n"
// yields two errors for "". One carriage return at most goes with its line feed: "a\r\r\n" leaves
// "a\r". Blanks and tabs are part of the command.
TEST(CommandRunner, SplitsInputAtLineFeedsDroppingOnlyTheCrBeforeIt)
{
    struct Case {
        const char* input;
        const char* out;
    };
    // Commands without an operator are echoed in their "Error in" line, which
    // shows exactly what the runner took as the command.
    const Case cases[] = {
        {"", ""},
        {"a", "Error in \"a\".\n"},
        {"a\n", "Error in \"a\".\n"},
        {"a\r\n", "Error in \"a\".\n"},
        {"a\r\r\n", "Error in \"a\r\".\n"},
        {"a\rb\n", "Error in \"a\rb\".\n"},
        {"a\r", "Error in \"a\r\".\n"}, // no line break at the end: the CR stays
        {"\n\r\n", "Error in \"\".\nError in \"\".\n"},
        {" a \n\tb", "Error in \" a \".\nError in \"\tb\".\n"},
    };
    for (const Case& c : cases) {
        // Wrapped in std::string because gtest prints a bare const char* with its address; the
        // string comes out quoted, with its control characters escaped.
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
        std::istringstream in(c.input);
        std::ostringstream out, err;
        CommandRunner runner(out, err, false);
        runner.RunLines(in);
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), "");
        // A missing operator is reported on the output stream as an answer, so the error stream
        // stays empty and the conversion flag stays unset.
        EXPECT_FALSE(runner.AnyConversionFailed());
    }
}

// Mixes good and bad lines in one input to show that a conversion error skips its own line and
// lets the run go on.
TEST(CommandRunner, RunsEachCommandThroughTheDriverAndReportsConversionErrors)
{
    fake::Reset();
    fake::SetReadValue(0x5A);
    // The second and fourth lines fail to convert. "300< 1" has a blank inside its value, and
    // "zz+300" is refused for its card part although it has no operator either.
    std::istringstream in("300<00\n300< 1\n1+4>00\nzz+300\n0a+4>0000\n");
    std::ostringstream out, err;
    CommandRunner runner(out, err, false);
    runner.RunLines(in);

    // The number of value digits picks the width of a read: "1+4>00" calls RelInPortB and shows
    // 5A, "0a+4>0000" calls RelInPort and shows 005A. The card is echoed as converted, so 0a comes
    // back as A.
    EXPECT_EQ(out.str(), "300<00\n1+4>5A\nA+4>005A\n");
    EXPECT_EQ(err.str(), "'$ 1' is not a valid integer value.\n'$zz' is not a valid integer value.\n");
    EXPECT_TRUE(runner.AnyConversionFailed());
    // Five lines make three calls: a line whose number does not convert never reaches the driver.
    EXPECT_EQ(fake::Calls(),
              (std::vector<std::string>{"OutPortB(300,0)", "RelInPortB(1,4)", "RelInPort(A,4)"}));
}

TEST(CommandRunner, SurveyLinesComeFirst)
{
    fake::Reset();
    // In each card the first number is the status of QueryCardID, the second the ID and the last
    // the base address. Status 7 on the second card turns its line into an error line, and the
    // survey still counts it.
    fake::SetCards({{0, 0x5, 0, 0x300}, {7, 0, 0, 0}});
    std::ostringstream out, err;
    CommandRunner runner(out, err, false);
    runner.PrintCardSurvey();
    EXPECT_EQ(out.str(), "2 cards detected\n0: 5 @ 300\n1: error 7 in QueryCardID.\n");
    // A card that answers with a driver error is a survey result, not a conversion error, so the
    // flag stays unset.
    EXPECT_FALSE(runner.AnyConversionFailed());
}

// Counts how often the stream is flushed down to it.
class SyncCountingBuffer : public std::stringbuf {
public:
    int syncs = 0;

protected:
    // std::ostream::flush reaches this through pubsync, so each flush of the stream adds one.
    // Passing on to the base class keeps the result a success and the stream good.
    int sync() override
    {
        ++syncs;
        return std::stringbuf::sync();
    }
};

TEST(CommandRunner, FlushesEachAnswerOnlyWhenAskedTo)
{
    fake::Reset();
    for (bool flushEach : {false, true}) {
        SyncCountingBuffer buffer;
        // The stream keeps a pointer to the buffer and does not own it, so the buffer is declared
        // first and outlives it.
        std::ostream out(&buffer);
        std::ostringstream err;
        CommandRunner runner(out, err, flushEach);
        for (int i = 0; i < 3; ++i)
            runner.Run("300<00");
        // Three commands give three syncs with flushing on. With it off there must be none at all,
        // so that the answers can collect in the buffer.
        EXPECT_EQ(buffer.syncs, flushEach ? 3 : 0);
    }
}

// Takes the first `limit` characters, then fails like a full disk, one
// character at a time, so the failure falls exactly where the test puts it.
class FailingAfter : public std::streambuf {
public:
    explicit FailingAfter(std::size_t limit) : limit_(limit) {}
    std::string text;

protected:
    // No put area is ever set, so the stream hands over each character through this method and a
    // failure shows during the write itself. sync is not overridden and the base version succeeds,
    // so a flush alone never fails here.
    int_type overflow(int_type c) override
    {
        // An eof argument carries no character to store; not_eof returns a value that counts as
        // success.
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        // Tested before the append, so text never grows past limit_. With limit 0 the very first
        // character fails. The eof returned makes the stream set its bad bit.
        if (text.size() == limit_)
            return traits_type::eof();
        text += traits_type::to_char_type(c);
        return c;
    }

private:
    std::size_t limit_;
};

// Run and RunLines have to stop at the same point, so both are driven through the same commands
// and held to the same expectations.
TEST(CommandRunner, StopsAtTheFirstAnswerThatCannotBeWritten)
{
    // Three writes of 7-character answers. Each command's library call comes
    // before its answer; the one whose answer fails is the last call made.
    const std::vector<std::string> allCalls = {"OutPortB(300,1)", "OutPortB(300,2)",
                                               "OutPortB(300,3)"};
    for (bool fromInput : {false, true}) {
        // Three answers of 7 characters make 21, so the limits 0 to 21 cut the output at each
        // possible place, line feeds included; 21 is the one limit at which all three fit.
        for (std::size_t limit = 0; limit <= 21; ++limit) {
            SCOPED_TRACE(testing::Message() << (fromInput ? "input" : "arguments")
                                            << ", fails after " << limit);
            // The fake's call list outlasts a runner, so it is cleared for each pass; otherwise
            // the calls of earlier limits would be counted again.
            fake::Reset();
            FailingAfter buffer(limit);
            std::ostream out(&buffer);
            std::ostringstream err;
            CommandRunner runner(out, err, false);
            bool completed = true;
            if (fromInput) {
                std::istringstream in("300<01\n300<02\n300<03\n");
                completed = runner.RunLines(in);
            } else {
                // Run reports a failed write by returning false, and the caller has to end its own
                // loop on that, as RunLines does for input lines.
                for (const char* command : {"300<01", "300<02", "300<03"})
                    if (!runner.Run(command)) {
                        completed = false;
                        break;
                    }
            }
            // The answers that fit whole, plus the one that fails. Limit 6 gives 0 + 1 = 1 call,
            // limit 7 gives 2 and limit 14 gives 3; at 21 the sum is 4, and min holds it to the
            // three commands there are.
            const std::size_t calls = std::min<std::size_t>(3, limit / 7 + 1);
            EXPECT_EQ(fake::Calls(), std::vector<std::string>(allCalls.begin(),
                                                              allCalls.begin() + calls));
            // The part of an answer written before the failure stays: limit 10 leaves
            // "300<01\n300".
            EXPECT_EQ(buffer.text, std::string("300<01\n300<02\n300<03\n").substr(0, limit));
            EXPECT_EQ(completed, limit == 21);
            EXPECT_EQ(runner.OutputFailed(), limit < 21);
            // Once failed, a further command is not run at all. (With room
            // for exactly three answers, the fourth runs and its answer fails.)
            EXPECT_FALSE(runner.Run("300<04"));
            EXPECT_EQ(fake::Calls().size(), calls + (limit == 21 ? 1 : 0));
        }
    }
}

TEST(CommandRunner, FailedOutputBeforeAConversionErrorStopsWithoutReportingIt)
{
    // The answers so far are flushed ahead of the error report; when that
    // flush fails the run ends there.
    fake::Reset();
    // Room for three characters cuts the first answer after "300", so the driver has seen one
    // write, and neither "zz" nor the second write is carried out.
    FailingAfter buffer(3);
    std::ostream out(&buffer);
    std::ostringstream err;
    CommandRunner runner(out, err, false);
    std::istringstream in("300<01\nzz\n300<02\n");
    EXPECT_FALSE(runner.RunLines(in));
    EXPECT_EQ(fake::Calls(), std::vector<std::string>{"OutPortB(300,1)"});
    EXPECT_EQ(err.str(), "");
}

// Each limit ends exactly at a line's end, so the next line fails on its first character: 0 for
// the count line, 17 for card 0, 17 + 11 = 28 for card 1. A card is queried before its line is
// written, so the card whose line fails is still among the calls.
TEST(CommandRunner, SurveyAsksNoFurtherCardOnceALineCannotBeWritten)
{
    struct Case {
        std::size_t limit;
        std::vector<std::string> calls;
    };
    const std::string countLine = "2 cards detected\n";
    const std::string card0Line = "0: 5 @ 300\n";
    const Case cases[] = {
        {0, {"GetNumCards()"}},
        {countLine.size(), {"GetNumCards()", "QueryCardID(0)", "QueryCardBase(0)"}},
        {countLine.size() + card0Line.size(),
         {"GetNumCards()", "QueryCardID(0)", "QueryCardBase(0)", "QueryCardID(1)", "QueryCardBase(1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        fake::Reset();
        fake::SetCards({{0, 0x5, 0, 0x300}, {0, 0x6, 0, 0x320}});
        FailingAfter buffer(c.limit);
        std::ostream out(&buffer);
        std::ostringstream err;
        CommandRunner runner(out, err, false);
        EXPECT_FALSE(runner.PrintCardSurvey());
        EXPECT_EQ(fake::Calls(), c.calls);
        // The survey and Run share the failed state: after a survey that could not be written, a
        // command is refused without a driver call.
        EXPECT_FALSE(runner.Run("300<00"));
        EXPECT_EQ(fake::Calls(), c.calls);
    }
}

// Arguments are taken from left to right, and the first one that settles the action wins: "--help"
// before "--bogus" gives help, the other order a usage error. After "--" nothing is an option, so
// "--cards" becomes a command there.
TEST(CliOptions, ParsesOptionsAndCommands)
{
    struct Case {
        std::vector<const char*> args;
        CliOptions::Action action;
        bool cards;
        std::vector<std::string_view> commands;
    };
    using A = CliOptions::Action;
    // Standard input ("-") is read where it is named, or when there is
    // nothing else to do; "--cards" alone is something to do.
    const Case cases[] = {
        {{}, A::Run, false, {"-"}},
        {{"--"}, A::Run, false, {"-"}},
        {{"300<00", "1+4>00"}, A::Run, false, {"300<00", "1+4>00"}},
        {{"--cards"}, A::Run, true, {}},
        {{"--cards", "-"}, A::Run, true, {"-"}},
        {{"300<00", "--cards", "301<00"}, A::Run, true, {"300<00", "301<00"}},
        {{"--", "--cards", "-"}, A::Run, false, {"--cards", "-"}},
        {{"-", ""}, A::Run, false, {"-", ""}},
        {{"300<00", "-", "300>00"}, A::Run, false, {"300<00", "-", "300>00"}},
        {{"--help", "--bogus"}, A::Help, false, {}},
        {{"300<00", "--version"}, A::Version, false, {"300<00"}},
        {{"--bogus", "--help"}, A::UsageError, false, {}},
        {{"-h"}, A::UsageError, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliOptions options = cardbench::cli::ParseArguments(c.args);
        EXPECT_EQ(options.action, c.action);
        // The cards flag and the commands matter for a run alone, so the other rows' values for
        // them are not compared.
        if (options.action == A::Run) {
            EXPECT_EQ(options.cards, c.cards);
            EXPECT_EQ(options.commands, c.commands);
        }
        if (options.action == A::UsageError) {
            // The message has to name the offending argument. This looks for args[0], so a usage
            // error row must put its bad option first.
            EXPECT_NE(options.error.find(c.args[0]), std::string::npos);
        }
    }
}

// A card number is a 32-bit pattern read as signed, so FFFFFFFF is -1. Leading zeros do not count
// against its size: ten digits ending in 1 are still card 1. Of several time-outs the last one
// holds, and a time-out alone is nothing to do, so "-" is still added.
TEST(CliOptions, ParsesWaitsAndTimeout)
{
    using namespace std::chrono_literals;
    using K = WaitRequest::Kind;
    struct Case {
        std::vector<const char*> args;
        std::vector<WaitRequest> waits;
        std::optional<std::chrono::nanoseconds> timeout;
        std::vector<std::string_view> commands;
    };
    // Cards are hex, as typed into the window's card field; waits keep their
    // order, wherever they stand among the commands. Waits alone are something
    // to do, so standard input is not read for them.
    const Case cases[] = {
        {{"--wait", "0", "0+1F<01"}, {{K::Plain, 0}}, {}, {"0+1F<01"}},
        {{"1+4>00", "--wait-data", "a", "--wait", "10"}, {{K::Data, 10}, {K::Plain, 16}}, {}, {"1+4>00"}},
        {{"--wait", "0", "--wait", "0"}, {{K::Plain, 0}, {K::Plain, 0}}, {}, {}},
        {{"--wait", "FFFFFFFF", "-"}, {{K::Plain, -1}}, {}, {"-"}},
        {{"--wait", "0000000001"}, {{K::Plain, 1}}, {}, {}},
        {{"--timeout", "2"}, {}, 2s, {"-"}},
        {{"--timeout", "0.25", "--wait", "0"}, {{K::Plain, 0}}, 250ms, {}},
        {{"--timeout", "9", "--timeout", ".5"}, {}, 500ms, {"-"}},
        {{"--timeout", "1000000000"}, {}, 1'000'000'000s, {"-"}},
        // Exact to the nanosecond on every floating-point unit; past the
        // ninth decimal a time rounds up, never down.
        {{"--timeout", "0.1"}, {}, 100ms, {"-"}},
        {{"--timeout", "3."}, {}, 3s, {"-"}},
        {{"--timeout", "0.0000000001"}, {}, 1ns, {"-"}},
        {{"--timeout", "1.0000000010"}, {}, 1'000'000'001ns, {"-"}},
        {{"--", "--wait", "0"}, {}, {}, {"--wait", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliOptions options = cardbench::cli::ParseArguments(c.args);
        // Stops the test at the first row that does not parse and prints the parser's own message,
        // as the lists below would mean nothing then.
        ASSERT_EQ(options.action, CliOptions::Action::Run) << options.error;
        EXPECT_EQ(options.waits, c.waits);
        EXPECT_EQ(options.timeout, c.timeout);
        EXPECT_EQ(options.commands, c.commands);
    }
}

TEST(CliOptions, BadWaitCardOrTimeoutIsAUsageErrorSayingWhy)
{
    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    // An option takes the next argument as its value whatever it looks like, so "--wait-data -"
    // complains of '$-'. 100000000 needs 33 bits and is refused. The time limit of 1000000000 s is
    // itself allowed, but a tiny fraction above it rounds up to a nanosecond too many.
    // 18446744073709551617 is 2^64 + 1, which would wrap to 1 in 64 bits.
    const Case cases[] = {
        {{"--wait"}, "option '--wait' needs a card number"},
        {{"300<00", "--wait-data"}, "option '--wait-data' needs a card number"},
        {{"--wait", "zz"}, "--wait: '$zz' is not a valid integer value"},
        {{"--wait-data", "-"}, "--wait-data: '$-' is not a valid integer value"},
        {{"--wait", "0x1"}, "--wait: '$0x1' is not a valid integer value"},
        {{"--wait", "100000000"}, "--wait: '$100000000' is not a valid integer value"},
        {{"--wait", ""}, "--wait: '$' is not a valid integer value"},
        {{"--timeout"}, "option '--timeout' needs a number of seconds"},
        {{"--timeout", "0"}, "--timeout: '0' is not a number of seconds above 0"},
        {{"--timeout", "0.0"}, "--timeout: '0.0' is not a number of seconds above 0"},
        {{"--timeout", "-1"}, "--timeout: '-1' is not a number of seconds above 0"},
        {{"--timeout", "+1"}, "--timeout: '+1' is not a number of seconds above 0"},
        {{"--timeout", "1e3"}, "--timeout: '1e3' is not a number of seconds above 0"},
        {{"--timeout", "inf"}, "--timeout: 'inf' is not a number of seconds above 0"},
        {{"--timeout", "1.2.3"}, "--timeout: '1.2.3' is not a number of seconds above 0"},
        {{"--timeout", "."}, "--timeout: '.' is not a number of seconds above 0"},
        {{"--timeout", " 1"}, "--timeout: ' 1' is not a number of seconds above 0"},
        {{"--timeout", "1000000001"}, "--timeout: '1000000001' is not a number of seconds above 0"},
        {{"--timeout", "1000000000.00000000001"},
         "--timeout: '1000000000.00000000001' is not a number of seconds above 0"},
        {{"--timeout", "18446744073709551617"},
         "--timeout: '18446744073709551617' is not a number of seconds above 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliOptions options = cardbench::cli::ParseArguments(c.args);
        EXPECT_EQ(options.action, CliOptions::Action::UsageError);
        EXPECT_EQ(options.error, c.error);
    }
}

// Without "--every" the interval is 50 ms. Both ends of its range are allowed, 0 and 10 s, and
// zeros past the ninth decimal do not round the value up.
TEST(CliOptions, ParsesWatchesAndTheirInterval)
{
    using namespace std::chrono_literals;
    struct Case {
        std::vector<const char*> args;
        std::vector<std::string_view> watches;
        std::chrono::nanoseconds every;
        std::vector<std::string_view> commands;
    };
    // Watches keep their order; they are something to do, so standard input
    // is not read for them.
    const Case cases[] = {
        {{"--watch", "0+1F>00", "0+1B<05"}, {"0+1F>00"}, 50ms, {"0+1B<05"}},
        {{"--watch", "300>00", "--watch", "2F8>0000", "--every", "0"}, {"300>00", "2F8>0000"}, 0s, {}},
        {{"--every", "0.25", "--watch", "1+10>00000000"}, {"1+10>00000000"}, 250ms, {}},
        {{"--watch", "300>00", "--every", "10"}, {"300>00"}, 10s, {}},
        {{"--watch", "300>00", "--every", "0.0001"}, {"300>00"}, 100us, {}},
        {{"--watch", "300>00", "--every", "10.000000000000000000"}, {"300>00"}, 10s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliOptions options = cardbench::cli::ParseArguments(c.args);
        ASSERT_EQ(options.action, CliOptions::Action::Run) << options.error;
        EXPECT_EQ(options.watches, c.watches);
        EXPECT_EQ(options.every, c.every);
        EXPECT_EQ(options.commands, c.commands);
        // None of these rows names a trace file, and the option must then be absent, not an empty
        // name.
        EXPECT_EQ(options.vcd, std::nullopt);
    }
    // The trace file: the last one given counts.
    const std::vector<const char*> args = {"--vcd", "a.vcd", "--watch", "300>00", "--vcd", "b.vcd"};
    EXPECT_EQ(cardbench::cli::ParseArguments(args).vcd, "b.vcd");
}

TEST(CliOptions, AWatchThatIsNoReadOrABadIntervalIsAUsageError)
{
    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    // A watch is checked in full while parsing, down to the value digits that a read does not use,
    // as in "300>0x". That "--every" or "--vcd" lacks a watch can be known only after the last
    // argument, since either may stand before its "--watch".
    const Case cases[] = {
        {{"--watch"}, "option '--watch' needs a read command"},
        {{"--watch", "0+1B<05"}, "--watch: \"0+1B<05\" is a write: only a read, PORT>VALUE, can be watched"},
        {{"--watch", "300"}, "--watch: \"300\" has no operator: only a read, PORT>VALUE, can be watched"},
        {{"--watch", "30G>00"}, "--watch: '$30G' is not a valid integer value"},
        {{"--watch", "300>0x"}, "--watch: '$0x' is not a valid integer value"},
        {{"--watch", "300>00", "--every"}, "option '--every' needs a number of seconds"},
        {{"--watch", "300>00", "--every", "-1"}, "--every: '-1' is not a number of seconds from 0 to 10"},
        {{"--watch", "300>00", "--every", "x"}, "--every: 'x' is not a number of seconds from 0 to 10"},
        {{"--watch", "300>00", "--every", "10.001"}, "--every: '10.001' is not a number of seconds from 0 to 10"},
        // The limit holds for the exact value, not its nearest double: 10 s
        // and a nanosecond (rounded up from the digits) is too long.
        {{"--watch", "300>00", "--every", "10.00000000000000001"},
         "--every: '10.00000000000000001' is not a number of seconds from 0 to 10"},
        {{"--watch", "300>00", "--every", "10.000000001"},
         "--every: '10.000000001' is not a number of seconds from 0 to 10"},
        {{"--watch", "300>00", "--every", "99999999999999999999999"},
         "--every: '99999999999999999999999' is not a number of seconds from 0 to 10"},
        {{"--every", "1", "300>00"}, "option '--every' needs a --watch"},
        {{"--watch", "300>00", "--vcd"}, "option '--vcd' needs a file name"},
        {{"--vcd", "w.vcd", "300>00"}, "option '--vcd' needs a --watch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliOptions options = cardbench::cli::ParseArguments(c.args);
        EXPECT_EQ(options.action, CliOptions::Action::UsageError);
        // The whole text is compared, so a change of wording in the parser has to be made here
        // too.
        EXPECT_EQ(options.error, c.error);
    }
}

} // namespace
