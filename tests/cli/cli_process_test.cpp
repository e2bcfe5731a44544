// cardbench-cli as a process, on the stand-in driver library: arguments,
// standard input, output streams and exit status, and a script talking to it
// through pipes.

#include "piped_process.h"
#include "run_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace {

// Generous: the answers come at once, but a sanitizer build on a busy
// machine starts slowly.
constexpr std::chrono::seconds kTimeout(20);

// The next line of output, or a text that says there was none.
std::string NextLine(PipedProcess& process,
                     std::chrono::milliseconds timeout = kTimeout)
{
    return process.ReadLine(timeout).value_or("(no line)");
}

ProcessResult RunCli(const std::vector<std::string>& args, const std::string& input = {},
                     const std::string& stdoutPath = {})
{
    return RunProcess(CARDBENCH_CLI_PATH, args, input, stdoutPath);
}

TEST(CliProcess, RunsArgumentsInOrderOnTheStandinCards)
{
    const ProcessResult r = RunCli({"300<AB", "300>00", "1+4<1234", "1+4>0000", "324>00"});
    EXPECT_EQ(r.out, "300<AB\n300>AB\n1+4<1234\n1+4>1234\n324>34\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitStatus, 0);
}

TEST(CliProcess, ReadsStandardInputLineByLine)
{
    // CRLF and LF line ends, an empty line, a CR that is not part of the line
    // break, and a last line without a line break.
    const ProcessResult r = RunCli({}, "300<5A\r\n300>00\r\n\r\nx\r\r\n2+0\n320>FF");
    EXPECT_EQ(r.out, "300<5A\n300>5A\nError in \"\".\nError in \"x\r\".\nError in \"0\".\n320>00\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitStatus, 0);
}

TEST(CliProcess, ConversionErrorGoesToStderrAndLaterCommandsStillRun)
{
    const std::string error = "'$ZZ' is not a valid integer value.\n";

    const ProcessResult args = RunCli({"300<01", "300<ZZ", "300>00"});
    EXPECT_EQ(args.out, "300<01\n300>01\n");
    EXPECT_EQ(args.err, error);
    EXPECT_EQ(args.exitStatus, 1);

    const ProcessResult input = RunCli({}, "300<01\nZZ+300<00\n300>00\n");
    EXPECT_EQ(input.out, "300<01\n300>01\n");
    EXPECT_EQ(input.err, error);
    EXPECT_EQ(input.exitStatus, 1);
}

TEST(CliProcess, CardsOptionPrintsTheSurveyFirst)
{
    const std::string survey = "2 cards detected\n0: CA7D0001 @ 300\n1: CA7D0002 @ 320\n";

    const ProcessResult withCommand = RunCli({"300>00", "--cards"});
    EXPECT_EQ(withCommand.out, survey + "300>00\n");
    EXPECT_EQ(withCommand.exitStatus, 0);

    const ProcessResult withInput = RunCli({"--cards", "-"}, "1+1F>00\n");
    EXPECT_EQ(withInput.out, survey + "1+1F>00\n");
    EXPECT_EQ(withInput.exitStatus, 0);
}

TEST(CliProcess, CardsAloneDoesNotWaitForStandardInput)
{
    // Standard input stays open and empty, as at a terminal.
    PipedProcess cli(CARDBENCH_CLI_PATH, {"--cards"});
    EXPECT_EQ(cli.WaitForExit(kTimeout), 0);
    EXPECT_EQ(NextLine(cli), "2 cards detected\n");
}

TEST(CliProcess, DashRunsStandardInputAtItsPlaceAmongTheCommands)
{
    const ProcessResult r = RunCli({"300<01", "-", "300>00", "-"}, "300>00\n300<02\n");
    EXPECT_EQ(r.out, "300<01\n300>01\n300<02\n300>02\n");
    EXPECT_EQ(r.exitStatus, 0);
}

TEST(CliProcess, AnswersEachCommandFromAPipeThatStaysOpen)
{
    // As a script does: one command, wait for its answer, then the next.
    PipedProcess cli(CARDBENCH_CLI_PATH, {"--cards", "-"});
    for (const char* line : {"2 cards detected\n", "0: CA7D0001 @ 300\n", "1: CA7D0002 @ 320\n"})
        ASSERT_EQ(NextLine(cli), line);
    const std::pair<const char*, const char*> exchanges[] = {
        {"300<5A\n", "300<5A\n"},
        {"300>00\n", "300>5A\n"},
        {"1+4<1234\r\n", "1+4<1234\n"},
        {"1+4>0000\n", "1+4>1234\n"},
    };
    for (const auto& [command, answer] : exchanges) {
        ASSERT_TRUE(cli.Write(command));
        ASSERT_EQ(NextLine(cli), answer) << command;
    }
    // A command sent in two writes is answered once it is whole.
    ASSERT_TRUE(cli.Write("324"));
    EXPECT_EQ(NextLine(cli, std::chrono::milliseconds(100)), "(no line)");
    ASSERT_TRUE(cli.Write(">00\n"));
    EXPECT_EQ(NextLine(cli), "324>34\n");

    cli.CloseInput();
    EXPECT_EQ(cli.WaitForExit(kTimeout), 0);
    EXPECT_EQ(cli.ErrorText(), "");
}

TEST(CliProcess, HelpVersionAndUsageErrors)
{
    const ProcessResult help = RunCli({"--help", "300<01"});
    EXPECT_EQ(help.out.rfind("Usage: cardbench-cli [--cards] [--wait CARD | --wait-data CARD]...\n", 0), 0u) << help.out;
    EXPECT_EQ(help.exitStatus, 0);

    const ProcessResult version = RunCli({"--version"});
    EXPECT_EQ(version.out, "cardbench-cli " CARDBENCH_VERSION "\n");
    EXPECT_EQ(version.exitStatus, 0);

    // Nothing runs when the command line is wrong.
    for (const char* option : {"--bogus", "-x", "--card"}) {
        const ProcessResult bad = RunCli({"300<01", option});
        EXPECT_EQ(bad.out, "");
        EXPECT_NE(bad.err.find(option), std::string::npos) << bad.err;
        EXPECT_EQ(bad.exitStatus, 2);
    }

    // After "--" everything is a command, even what looks like an option.
    const ProcessResult ended = RunCli({"--", "--cards", "300>00"});
    EXPECT_EQ(ended.out, "Error in \"--cards\".\n300>00\n");
    EXPECT_EQ(ended.exitStatus, 0);
}

std::string OutputErrorText(int error)
{
    return std::string("cardbench-cli: error writing standard output: ") + std::strerror(error) + "\n";
}

TEST(CliProcess, OutputThatCannotBeWrittenIsAFailure)
{
    // The answers are lost, so success would be a lie.
    const ProcessResult r = RunCli({"300<01", "300>00"}, {}, kUnwritableOutput);
    EXPECT_EQ(r.err, OutputErrorText(kUnwritableOutputError));
    EXPECT_EQ(r.exitStatus, 2);
}

TEST(CliProcess, OutputThatFailsEndsTheRunWithoutWaitingForMoreInput)
{
    // Standard input stays open after one command. The answer cannot be
    // written, and the run ends there instead of reading on.
    struct Case {
        PipedProcess::Output output;
        int error;
    };
    for (const Case& c : {Case{PipedProcess::Output::ClosedPipe, EPIPE},
                          Case{PipedProcess::Output::File, kUnwritableOutputError}}) {
        SCOPED_TRACE(std::strerror(c.error));
        PipedProcess cli(CARDBENCH_CLI_PATH, {}, c.output, kUnwritableOutput);
        ASSERT_TRUE(cli.Write("300<01\n"));
        EXPECT_EQ(cli.WaitForExit(kTimeout), 2);
        EXPECT_EQ(cli.TermSignal(), 0);
        EXPECT_EQ(cli.ErrorText(), OutputErrorText(c.error));
    }
}

TEST(CliProcess, AClosedPipeIsAnErrorNotASignal)
{
    // cardbench-cli '300<00' | head -0
    PipedProcess cli(CARDBENCH_CLI_PATH, {"300<00"}, PipedProcess::Output::ClosedPipe);
    EXPECT_EQ(cli.WaitForExit(kTimeout), 2);
    EXPECT_EQ(cli.TermSignal(), 0);
    EXPECT_EQ(cli.ErrorText(), OutputErrorText(EPIPE));
}

} // namespace
