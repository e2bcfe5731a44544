// cardbench-cli's runs with interrupt waits, on the scripted fake driver,
// whose waits block until the test releases them.

#include "cli_options.h"
#include "cli_run.h"
#include "main_loop_signals.h"
#include "recording_output.h"
#include "wait_session.h"

#include <lorvan_fake.h>
#include <waiting_list.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using cardbench::cli::CliOptions;
using cardbench::cli::CliStreams;
using cardbench::cli::IoResult;
using cardbench::cli::WaitSession;

IoResult NoInput(char*, std::size_t)
{
    return {};
}

// Blocks until a wait's report has been handed over to the main thread and
// waits there to run.
bool AwaitHandedOverReport()
{
    auto& signals = cardbench::cli::MainLoopSignals::Instance();
    std::unique_lock lock(signals.mutex);
    return signals.changed.wait_for(lock, 5s, [&] { return signals.reportsWaiting; });
}

const std::string kOutputError =
    std::string("cardbench-cli: error writing standard output: ") + std::strerror(ENOSPC) + "\n";

class WaitRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::Reset();
        ASSERT_TRUE(cardbench::WaitingThreads.empty()) << "an earlier test left waits listed";
    }

    void TearDown() override { FinishRun(); }

    // Ends the last run: waits it left pending are released and reported to
    // nowhere, so the next run starts with none. Then fresh output streams
    // (the text fails after limit characters) and a fresh fake.
    void FinishRun(std::size_t limit = std::numeric_limits<std::size_t>::max())
    {
        if (releaser.joinable())
            releaser.join();
        session.reset();
        fake::ReleaseAllWaits(-1, 0xDEAD);
        {
            std::ostringstream sink;
            WaitSession drain(sink, sink, false);
            drain.Start({});
            EXPECT_EQ(drain.AwaitAllReported(5s), WaitSession::Outcome::AllReported);
        }
        outBuffer = std::make_unique<RecordingOutput>(limit);
        out.rdbuf(outBuffer.get());
        err.str("");
        fake::Reset();
    }

    int Run(const std::vector<const char*>& args,
            std::function<IoResult(char*, std::size_t)> readInput = NoInput)
    {
        options = cardbench::cli::ParseArguments(args);
        EXPECT_EQ(options.action, CliOptions::Action::Run) << options.error;
        session.emplace(out, err, false);
        const CliStreams io{out, err, false, std::move(readInput), [] { return ENOSPC; }};
        return cardbench::cli::RunCli(options, io, *session);
    }

    // Once count waits are blocked in the fake, releases those on the card,
    // from another thread, as an interrupt would.
    void ReleaseWhenPending(std::size_t count, std::int32_t card, std::uint32_t status,
                            std::array<std::uint8_t, 3> data = {})
    {
        releaser = std::thread([=] {
            if (fake::AwaitPendingWaits(count))
                fake::ReleaseAllWaits(card, status, data);
        });
    }

    std::unique_ptr<RecordingOutput> outBuffer = std::make_unique<RecordingOutput>();
    std::ostream out{outBuffer.get()};
    std::ostringstream err;
    CliOptions options;
    std::optional<WaitSession> session;
    std::thread releaser;
};

TEST_F(WaitRun, ReportsStandAmongTheAnswersInTheOrderTheyHappen)
{
    // The plain wait ends while the first command is answered: its report
    // runs before the next command. The data wait ends after the last
    // command: the run waits for it.
    outBuffer->onLine = [](const std::string& line) {
        if (line == "300<01") {
            fake::ReleaseWait(0, 0);
            ASSERT_TRUE(AwaitHandedOverReport());
        }
        if (line == "300<02")
            fake::ReleaseWait(1, 0, {0x01, 0xA0, 0xFF});
    };
    EXPECT_EQ(Run({"--wait", "0", "--wait-data", "1", "300<01", "300<02"}), 0);
    EXPECT_EQ(outBuffer->Text(),
              "300<01\nWaitForIRQ got 0\n300<02\nWaitForIRQData got 0\nLo the data:\n 01 A0 FF\n");
    EXPECT_EQ(err.str(), "");
    EXPECT_TRUE(cardbench::WaitingThreads.empty());

    // Both waits were in the driver before the first command.
    const std::vector<std::string> calls = fake::Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 2, calls.end()),
              (std::vector<std::string>{"OutPortB(300,1)", "OutPortB(300,2)"}));
}

TEST_F(WaitRun, CommandsRunOnlyOnceEveryWaitIsPendingInTheDriver)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows shows no sign of a wait pending in the driver: the run pauses instead";
#endif
    // Each wait spends a while in the driver before it is pending, far
    // longer than the pause a platform without a sign of it gets.
    fake::SetWaitSetUpTime(150ms);
    std::size_t pendingAtFirstCommand = 0;
    outBuffer->onLine = [&](const std::string& line) {
        if (line == "300<01") {
            pendingAtFirstCommand = fake::PendingWaits();
            fake::ReleaseAllWaits(-1, 0);
        }
    };
    EXPECT_EQ(Run({"--timeout", "5", "--wait", "0", "--wait-data", "0", "--wait", "1", "300<01"}), 0);
    EXPECT_EQ(pendingAtFirstCommand, 3u);
    EXPECT_EQ(err.str(), "");
}

TEST_F(WaitRun, ReportsRunWhileStandardInputIsAwaited)
{
    // The second read releases the wait and returns only once its report is
    // out: the main thread must run it while the read is under way.
    int reads = 0;
    const auto input = [&](char* buffer, std::size_t size) -> IoResult {
        std::string chunk;
        switch (++reads) {
        case 1:
            chunk = "300<01\n";
            break;
        case 2:
            fake::ReleaseWait(0, 0);
            EXPECT_TRUE(outBuffer->AwaitText("WaitForIRQ got 0\n"));
            chunk = "300<02\n";
            break;
        default:
            return {};
        }
        EXPECT_LE(chunk.size(), size);
        std::memcpy(buffer, chunk.data(), chunk.size());
        return {chunk.size(), 0};
    };
    EXPECT_EQ(Run({"--wait", "0", "-"}, input), 0);
    EXPECT_EQ(outBuffer->Text(), "300<01\nWaitForIRQ got 0\n300<02\n");
    EXPECT_EQ(reads, 3);
}

TEST_F(WaitRun, ANonzeroStatusFailsTheRun)
{
    struct Case {
        std::vector<const char*> args;
        std::uint32_t status;
        std::string out;
        std::string err;
        int exitStatus;
    };
    const std::string conversionError = "'$zz' is not a valid integer value.\n";
    const Case cases[] = {
        {{"--wait", "2"}, 0, "WaitForIRQ got 0\n", "", 0},
        {{"--wait", "2"}, 7, "WaitForIRQ got 7\n", "", 1},
        // A data wait that failed has no data to show.
        {{"--wait-data", "2"}, 0xFFFFFFFF, "WaitForIRQData got 4294967295\n", "", 1},
        {{"--wait", "2", "zz+0<00"}, 0, "WaitForIRQ got 0\n", conversionError, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        FinishRun();
        ReleaseWhenPending(1, 2, c.status, {1, 2, 3});
        EXPECT_EQ(Run(c.args), c.exitStatus);
        EXPECT_EQ(outBuffer->Text(), c.out);
        EXPECT_EQ(err.str(), c.err);
    }
}

TEST_F(WaitRun, TimeoutEndsTheRunNamingThePendingWaits)
{
    // One of three waits reports; the others never do. The time-out outranks
    // the conversion error's status.
    outBuffer->onLine = [](const std::string& line) {
        if (line == "300<01") {
            fake::ReleaseWait(1, 0);
            ASSERT_TRUE(AwaitHandedOverReport());
        }
    };
    EXPECT_EQ(Run({"--wait", "0", "--wait", "1", "--wait-data", "0", "--timeout", "0.05",
                   "300<01", "zz+0<00"}),
              3);
    EXPECT_EQ(outBuffer->Text(), "300<01\nWaitForIRQ got 0\n");
    EXPECT_EQ(err.str(), "'$zz' is not a valid integer value.\n"
                         "cardbench-cli: timed out with 2 waits still pending\n");
    EXPECT_EQ(cardbench::WaitingThreads.size(), 2u);
}

TEST_F(WaitRun, AReportThatCannotBeWrittenEndsTheRun)
{
    const std::string answer = "300<01\n";
    // Between commands: the later command is not run.
    FinishRun(answer.size() + 3);
    outBuffer->onLine = [](const std::string&) {
        fake::ReleaseWait(0, 0);
        ASSERT_TRUE(AwaitHandedOverReport());
    };
    EXPECT_EQ(Run({"--wait", "0", "300<01", "300<02"}), 2);
    EXPECT_EQ(outBuffer->Text(), answer + "Wai");
    EXPECT_EQ(err.str(), kOutputError);
    EXPECT_EQ(fake::Calls().back(), "OutPortB(300,1)");

    // While the run waits for the last report.
    FinishRun(answer.size());
    ReleaseWhenPending(1, 0, 0);
    EXPECT_EQ(Run({"--wait-data", "0", "300<01"}), 2);
    EXPECT_EQ(outBuffer->Text(), answer);
    EXPECT_EQ(err.str(), kOutputError);
}

} // namespace
