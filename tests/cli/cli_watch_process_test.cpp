// cardbench-cli's port watch as a process, on the stand-in driver library:
// a card's port 1F counts the interrupts raised, and its timer (1B) raises
// one every n x 10 ms, so a watch of 1F sees it count.

#include "piped_process.h"
#include "run_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::chrono::seconds kTimeout(20);

ProcessResult RunCli(const std::vector<std::string>& args, const std::string& stdoutPath = {})
{
    return RunProcess(CARDBENCH_CLI_PATH, args, {}, stdoutPath);
}

struct Summary {
    std::string command;
    long reads = -1;
    long changes = -1;
    double perSecond = -1;
};

// The summary lines on standard error; a line of any other form fails.
std::vector<Summary> Summaries(const std::string& err)
{
    static const std::regex form(
        R"(cardbench-cli: watched (\S+): (\d+) reads?, (\d+) changes?, (\d+\.\d) reads per second)");
    std::vector<Summary> summaries;
    for (const std::string& line : Lines(err)) {
        std::smatch match;
        if (!std::regex_match(line, match, form)) {
            ADD_FAILURE() << "not a summary line: " << line;
            continue;
        }
        summaries.push_back({match[1], std::stol(match[2]), std::stol(match[3]), std::stod(match[4])});
    }
    return summaries;
}

// A watch line: seconds with three decimals, a blank, the answer.
struct WatchLine {
    double seconds;
    std::string answer;
};

std::optional<WatchLine> ParseWatchLine(const std::string& line)
{
    static const std::regex form(R"((\d+\.\d{3}) (\S+))");
    std::smatch match;
    if (!std::regex_match(line, match, form))
        return std::nullopt;
    return WatchLine{std::stod(match[1]), match[2]};
}

TEST(CliWatchProcess, ShowsTheTimersCountChangingAtTheInterval)
{
    const ProcessResult r = RunCli({"--watch", "0+1F>00", "0+1B<05", "--timeout", "1"});
    EXPECT_EQ(r.exitStatus, 0);
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0], "0+1B<05") << "the command runs first";
    // The first read gives a line, then each change one; the count only grows.
    double lastSeconds = -1;
    long lastCount = -1;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto line = ParseWatchLine(lines[i]);
        ASSERT_TRUE(line) << lines[i];
        ASSERT_EQ(line->answer.rfind("0+1F>", 0), 0u) << lines[i];
        const long count = std::stol(line->answer.substr(5), nullptr, 16);
        EXPECT_GT(count, lastCount) << lines[i];
        EXPECT_GE(line->seconds, lastSeconds) << lines[i];
        EXPECT_LE(line->seconds, 1.0) << lines[i];
        lastCount = count;
        lastSeconds = line->seconds;
    }
    EXPECT_LT(ParseWatchLine(lines[1])->seconds, 0.5) << "the first read comes at the start";
    // 20 interrupts a second: however busy the machine, several changes.
    EXPECT_GE(lines.size(), 5u) << r.out;

    const std::vector<Summary> summaries = Summaries(r.err);
    ASSERT_EQ(summaries.size(), 1u) << r.err;
    EXPECT_EQ(summaries[0].command, "0+1F>00");
    EXPECT_EQ(summaries[0].changes, static_cast<long>(lines.size()) - 2);
    // A read every 50 ms: at most 21 in a second (one at 0 and at 1.000).
    EXPECT_GE(summaries[0].reads, summaries[0].changes + 1);
    EXPECT_LE(summaries[0].reads, 21);
    EXPECT_GT(summaries[0].perSecond, 0);
}

TEST(CliWatchProcess, WaitReportsComeAmongTheWatchLines)
{
    const ProcessResult r = RunCli({"--wait", "0", "--watch", "0+1F>00", "--every", "0.01",
                                    "0+1B<0A", "--timeout", "0.5"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0], "0+1B<0A");
    // The timer's first interrupt (at 100 ms) ends the wait and is the first
    // change: the report stands after the first read's line.
    EXPECT_EQ(lines[1].substr(lines[1].find(' ')), " 0+1F>00") << r.out;
    int reports = 0;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        if (lines[i] == "WaitForIRQ got 0")
            ++reports;
        else
            EXPECT_TRUE(ParseWatchLine(lines[i])) << lines[i];
    }
    EXPECT_EQ(reports, 1) << r.out;
}

TEST(CliWatchProcess, ABadWatchOrIntervalIsAUsageErrorAndNothingRuns)
{
    const std::vector<std::vector<std::string>> cases = {
        {"0+1B<05", "--watch", "0+1B<05"},
        {"0+1B<05", "--watch", "0+1F"},
        {"0+1B<05", "--watch", "0+1F>0G"},
        {"0+1B<05", "--watch", "0+1F>00", "--every", "-1"},
        {"0+1B<05", "--watch", "0+1F>00", "--every", "1,5"},
        {"0+1B<05", "--watch", "0+1F>00", "--every", "11"},
        // Ten seconds and a nanosecond: the double is 10, the core's limit.
        {"0+1B<05", "--watch", "0+1F>00", "--every", "10.00000000000000001"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ProcessResult r = RunCli(args);
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_EQ(r.out, "");
        const std::vector<std::string> lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 2u) << r.err;
        const bool badEvery = args.size() > 3 && args[3] == "--every";
        EXPECT_EQ(lines[0].rfind(badEvery ? "cardbench-cli: --every: " : "cardbench-cli: --watch: ", 0), 0u)
            << lines[0];
        EXPECT_EQ(lines[1], "Try 'cardbench-cli --help' for more information.");
    }
}

std::string OutputErrorText(int error)
{
    return std::string("cardbench-cli: error writing standard output: ") + std::strerror(error) + "\n";
}

TEST(CliWatchProcess, OutputThatFailsEndsTheWatchAtOnce)
{
    // No --timeout: the watch would run for ever if the failed write went
    // unnoticed. The error is the last line, after the summary: the first
    // line could not be written, and no second read was made.
    const ProcessResult r = RunCli({"--watch", "0+1F>00"}, kUnwritableOutput);
    EXPECT_EQ(r.exitStatus, 2);
    const std::string error = OutputErrorText(kUnwritableOutputError);
    ASSERT_GT(r.err.size(), error.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - error.size()), error);
    const std::vector<Summary> summaries = Summaries(r.err.substr(0, r.err.size() - error.size()));
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].reads, 1);
}

#ifndef _WIN32
TEST(CliWatchProcess, AClosedPipeEndsTheWatchWithAnError)
{
    PipedProcess cli(CARDBENCH_CLI_PATH, {"--watch", "0+1F>00"}, PipedProcess::Output::ClosedPipe);
    EXPECT_EQ(cli.WaitForExit(kTimeout), 2);
    EXPECT_EQ(cli.TermSignal(), 0);
    const std::string err = cli.ErrorText();
    const std::string error = OutputErrorText(EPIPE);
    ASSERT_GT(err.size(), error.size()) << err;
    EXPECT_EQ(err.substr(err.size() - error.size()), error);
}

TEST(CliWatchProcess, AReaderThatGoesEndsAWatchWithNoLineDue)
{
    // cardbench-cli --watch ... | head -1, on a port that never changes:
    // after its first line no other is due, yet the watch must end once the
    // reader has gone, at every interval.
    for (const char* every : {"0", "0.05", "10"}) {
        SCOPED_TRACE(std::string("--every ") + every);
        PipedProcess cli(CARDBENCH_CLI_PATH, {"--watch", "0+1E>00", "--every", every});
        const auto line = cli.ReadLine(kTimeout);
        ASSERT_TRUE(line);
        EXPECT_TRUE(ParseWatchLine(line->substr(0, line->size() - 1))) << *line;
        cli.CloseOutput();
        EXPECT_EQ(cli.WaitForExit(kTimeout), 2);
        EXPECT_EQ(cli.TermSignal(), 0);
        const std::string err = cli.ErrorText();
        const std::string error = OutputErrorText(EPIPE);
        ASSERT_GT(err.size(), error.size()) << err;
        EXPECT_EQ(err.substr(err.size() - error.size()), error);
    }
}

TEST(CliWatchProcess, SigtermOrCtrlCEndsTheWatchWithItsSummary)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        PipedProcess cli(CARDBENCH_CLI_PATH, {"--watch", "0+1F>00", "--watch", "0+1E>0000",
                                              "--every", "0", "0+1B<01"});
        ASSERT_EQ(cli.ReadLine(kTimeout).value_or("(no line)"), "0+1B<01\n");
        // A few changes of the timer's count (one every 10 ms), then the signal.
        for (int i = 0; i < 6; ++i) {
            const auto line = cli.ReadLine(kTimeout);
            ASSERT_TRUE(line);
            EXPECT_TRUE(ParseWatchLine(line->substr(0, line->size() - 1))) << *line;
        }
        cli.Signal(signal);
        EXPECT_EQ(cli.WaitForExit(kTimeout), 0);
        EXPECT_EQ(cli.TermSignal(), 0);
        const std::vector<Summary> summaries = Summaries(cli.ErrorText());
        ASSERT_EQ(summaries.size(), 2u);
        EXPECT_EQ(summaries[0].command, "0+1F>00");
        EXPECT_EQ(summaries[1].command, "0+1E>0000");
        for (const Summary& summary : summaries) {
            EXPECT_GE(summary.changes, 2);
            EXPECT_GT(summary.reads, summary.changes);
        }
    }
}
#endif

} // namespace

namespace {

// A port given twice, in two spellings, is watched once: one line per
// change, one summary, under the first spelling.
TEST(CliWatchProcess, APortGivenTwiceIsWatchedOnce)
{
    const ProcessResult r = RunCli({"--watch", "0+1F>00", "--watch", "0+01f>D3", "--watch", "0+1F>0000",
                                    "0+1B<05", "--timeout", "0.5"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    const std::vector<Summary> summaries = Summaries(r.err);
    ASSERT_EQ(summaries.size(), 2u) << r.err;
    EXPECT_EQ(summaries[0].command, "0+1F>00");
    EXPECT_EQ(summaries[1].command, "0+1F>0000") << "another width is another read";
    long byteLines = 0;
    for (const std::string& line : Lines(r.out)) {
        const auto watched = ParseWatchLine(line);
        if (watched && watched->answer.size() == 7)
            ++byteLines;
    }
    EXPECT_EQ(byteLines, summaries[0].changes + 1) << r.out;
}

} // namespace
