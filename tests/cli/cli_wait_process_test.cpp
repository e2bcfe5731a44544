// cardbench-cli's interrupt waits as a process, on the stand-in driver
// library: register 1F raises a card's interrupt once, 1B every n x 10 ms,
// and 1C-1E are the bytes delivered with it.

#include "piped_process.h"
#include "run_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr std::chrono::seconds kTimeout(20);

// Every run carries a time-out, so a wait that is never released fails the
// test with status 3 instead of hanging it.
ProcessResult RunCli(std::vector<std::string> args, const std::string& input = {})
{
    if (std::find(args.begin(), args.end(), "--timeout") == args.end())
        args.insert(args.begin(), {"--timeout", "20"});
    return RunProcess(CARDBENCH_CLI_PATH, args, input);
}

TEST(CliWaitProcess, ReportsAsTheWindowWritesThem)
{
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int exitStatus;
    };
    const Case cases[] = {
        {{"--wait", "0", "0+1F<01"}, "0+1F<01\nWaitForIRQ got 0\n", 0},
        // A 32-bit write to 1C fills the three data bytes and raises at 1F.
        {{"--wait-data", "0", "0+1C<01CCBBAA"},
         "0+1C<01CCBBAA\nWaitForIRQData got 0\nLo the data:\n AA BB CC\n", 0},
        // One interrupt releases both waits on the card.
        {{"--wait", "1", "--wait", "1", "1+1F<01"},
         "1+1F<01\nWaitForIRQ got 0\nWaitForIRQ got 0\n", 0},
        // The interrupt timer raises it after 10 ms.
        {{"--wait", "0", "0+1B<01"}, "0+1B<01\nWaitForIRQ got 0\n", 0},
        // Card 2 does not exist: the driver says so at once.
        {{"--wait", "2"}, "WaitForIRQ got 1\n", 1},
        {{"--wait-data", "2"}, "WaitForIRQData got 1\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ProcessResult r = RunCli(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exitStatus, c.exitStatus);
    }
}

TEST(CliWaitProcess, TimeoutEndsARunWhoseWaitsHaveNotReported)
{
    const ProcessResult r = RunCli({"--wait", "0", "--timeout", "0.2", "0+0<01"});
    EXPECT_EQ(r.out, "0+0<01\n");
    EXPECT_EQ(r.err, "cardbench-cli: timed out with 1 wait still pending\n");
    EXPECT_EQ(r.exitStatus, 3);
}

TEST(CliWaitProcess, ReportsWhileStandardInputStaysOpen)
{
    // As a script does: start the wait, send the command that raises the
    // interrupt, read the answer and then the report, with the pipe open.
    PipedProcess cli(CARDBENCH_CLI_PATH, {"--wait-data", "1", "-"});
    ASSERT_TRUE(cli.Write("1+1C<07\n"));
    EXPECT_EQ(cli.ReadLine(kTimeout).value_or("(no line)"), "1+1C<07\n");
    ASSERT_TRUE(cli.Write("1+1F<01\n"));
    EXPECT_EQ(cli.ReadLine(kTimeout).value_or("(no line)"), "1+1F<01\n");
    for (const char* line : {"WaitForIRQData got 0\n", "Lo the data:\n", " 07 00 00\n"})
        EXPECT_EQ(cli.ReadLine(kTimeout).value_or("(no line)"), line);
    ASSERT_TRUE(cli.Write("1+1C>00\n"));
    EXPECT_EQ(cli.ReadLine(kTimeout).value_or("(no line)"), "1+1C>07\n");
    cli.CloseInput();
    EXPECT_EQ(cli.WaitForExit(kTimeout), 0);
    EXPECT_EQ(cli.ErrorText(), "");
}

} // namespace
