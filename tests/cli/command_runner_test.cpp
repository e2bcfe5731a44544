// The runner loop and the argument parsing, on the scripted fake driver.

#include "cli_options.h"
#include "command_runner.h"

#include <lorvan_fake.h>

#include <gtest/gtest.h>

#include <sstream>

namespace {

using cardbench::cli::CliOptions;
using cardbench::cli::CommandRunner;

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
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
        std::istringstream in(c.input);
        std::ostringstream out, err;
        CommandRunner runner(out, err, false);
        runner.RunLines(in);
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), "");
        EXPECT_FALSE(runner.AnyConversionFailed());
    }
}

TEST(CommandRunner, RunsEachCommandThroughTheDriverAndReportsConversionErrors)
{
    fake::Reset();
    fake::SetReadValue(0x5A);
    std::istringstream in("300<00\n300< 1\n1+4>00\nzz+300\n0a+4>0000\n");
    std::ostringstream out, err;
    CommandRunner runner(out, err, false);
    runner.RunLines(in);

    EXPECT_EQ(out.str(), "300<00\n1+4>5A\nA+4>005A\n");
    EXPECT_EQ(err.str(), "'$ 1' is not a valid integer value.\n'$zz' is not a valid integer value.\n");
    EXPECT_TRUE(runner.AnyConversionFailed());
    EXPECT_EQ(fake::Calls(),
              (std::vector<std::string>{"OutPortB(300,0)", "RelInPortB(1,4)", "RelInPort(A,4)"}));
}

TEST(CommandRunner, SurveyLinesComeFirst)
{
    fake::Reset();
    fake::SetCards({{0, 0x5, 0, 0x300}, {7, 0, 0, 0}});
    std::ostringstream out, err;
    CommandRunner runner(out, err, false);
    runner.PrintCardSurvey();
    EXPECT_EQ(out.str(), "2 cards detected\n0: 5 @ 300\n1: error 7 in QueryCardID.\n");
    EXPECT_FALSE(runner.AnyConversionFailed());
}

// Counts how often the stream is flushed down to it.
class SyncCountingBuffer : public std::stringbuf {
public:
    int syncs = 0;

protected:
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
        std::ostream out(&buffer);
        std::ostringstream err;
        CommandRunner runner(out, err, flushEach);
        for (int i = 0; i < 3; ++i)
            runner.Run("300<00");
        EXPECT_EQ(buffer.syncs, flushEach ? 3 : 0);
    }
}

TEST(CliOptions, ParsesOptionsAndCommands)
{
    struct Case {
        std::vector<const char*> args;
        CliOptions::Action action;
        bool cards;
        std::vector<std::string_view> commands;
    };
    using A = CliOptions::Action;
    const Case cases[] = {
        {{}, A::Run, false, {}},
        {{"300<00", "1+4>00"}, A::Run, false, {"300<00", "1+4>00"}},
        {{"--cards"}, A::Run, true, {}},
        {{"300<00", "--cards", "301<00"}, A::Run, true, {"300<00", "301<00"}},
        {{"--", "--cards", "-"}, A::Run, false, {"--cards", "-"}},
        {{"-", ""}, A::Run, false, {"-", ""}},
        {{"--help", "--bogus"}, A::Help, false, {}},
        {{"300<00", "--version"}, A::Version, false, {"300<00"}},
        {{"--bogus", "--help"}, A::UsageError, false, {}},
        {{"-h"}, A::UsageError, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliOptions options = cardbench::cli::ParseArguments(c.args);
        EXPECT_EQ(options.action, c.action);
        if (options.action == A::Run) {
            EXPECT_EQ(options.cards, c.cards);
            EXPECT_EQ(options.commands, c.commands);
        }
        if (options.action == A::UsageError) {
            EXPECT_NE(options.error.find(c.args[0]), std::string::npos);
        }
    }
}

} // namespace
