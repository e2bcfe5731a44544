/*
 * Carries out one run from parsed options to exit status. RunCli sends commands through a
 * CommandRunner, which also lets arrived wait reports run after each command, and reads standard
 * input through an InputBuffer that flushes the answers first. The run then ends in a watch or in
 * the wait for the last report. Output failures are noticed between steps and lead to status 2
 * before statuses 3 and 1 are considered.
 */
#include "cli_run.h"

#include "command_runner.h"
#include "main_loop_signals.h"
#include "watch_run.h"

#include <vcd_trace.h>

#include <cstring>
#include <filesystem>
#include <istream>
#include <string>
#include <utility>

namespace cardbench::cli {

namespace {

// Calls io.outputError unconditionally, so that function must be set, unlike the optional
// watchStarting.
int ReportOutputError(const CliStreams& io)
{
    return ReportIoError(io.err, "writing standard output", io.outputError());
}

std::string PendingText(std::size_t pending)
{
    return std::to_string(pending) + (pending == 1 ? " wait" : " waits");
}

} // namespace

int ReportIoError(std::ostream& err, std::string_view what, int error)
{
    err << "cardbench-cli: error " << what;
    // With 0 there is no system text to add, and the line ends after what failed.
    if (error != 0)
        err << ": " << std::strerror(error);
    err << '\n';
    err.flush();
    return kUsageOrIoError;
}

int ReportUsageError(std::ostream& err, std::string_view message)
{
    err << "cardbench-cli: " << message << "\n"
        << "Try 'cardbench-cli --help' for more information.\n";
    err.flush();
    return kUsageOrIoError;
}

int RunCli(const CliOptions& options, const CliStreams& io, WaitSession& waits)
{
    // The trace file is opened first: one that cannot be written is a usage
    // error, and nothing has run.
    VcdTrace trace;
    // trace is declared outside the test because the watch writes to it much later; without --vcd
    // it is never opened.
    if (options.vcd && !trace.Open(std::filesystem::path(std::string(*options.vcd))))
        return ReportUsageError(io.err, "--vcd: cannot write '" + std::string(*options.vcd) +
                                            "': " + trace.Error());
    CommandRunner runner(io.out, io.err, io.flushEachAnswer);
    const bool waiting = !options.waits.empty();
    // With waits pending, input is read on a thread of its own so that
    // reports still run while no command comes.
    InputBuffer::ReadFunction readInput = io.readInput;
    if (waiting)
        readInput = [&waits, read = io.readInput](char* buffer, std::size_t size) {
            return waits.ReadInput(read, buffer, size);
        };
    InputBuffer inBuffer(std::move(readInput), &io.out);
    // All "-" commands share this one stream, so a second "-" after the end of input finds no
    // lines.
    std::istream in(&inBuffer);

    if (options.cards)
        runner.PrintCardSurvey();
    // If the survey could not be written, no wait is started.
    if (waiting && !runner.OutputFailed()) {
        waits.Start(options.waits);
        runner.SetAfterEachCommand([&waits] { waits.RunArrivedReports(); });
    }
    for (std::string_view command : options.commands) {
        if (runner.OutputFailed())
            break;
        if (command == kStandardInput) {
            runner.RunLines(in);
            // RunLines stops alike at the end of input and at a failed read; only the buffer's
            // error number tells them apart. Failed output goes first and is reported after the
            // loop.
            if (inBuffer.Error() != 0 && !runner.OutputFailed()) {
                io.out.flush(); // what was answered before the failed read
                return ReportIoError(io.err, "reading standard input", inBuffer.Error());
            }
        } else {
            runner.Run(command);
        }
    }

    // Answers may still be buffered, so a full disk can show itself only in this flush.
    if (runner.OutputFailed() || !io.out.flush())
        return ReportOutputError(io);
    if (!options.watches.empty()) {
        // The watch takes the place of the wait for the last report: it
        // ends the run, at --timeout or at a signal.
        if (io.watchStarting)
            io.watchStarting();
        // The trace is passed only with --vcd; a null pointer means the watch is not recorded.
        const WatchEnd end = RunWatch({options.watches, options.every, options.timeout,
                                       options.vcd ? &trace : nullptr, io.outputGone},
                                      io.out, io.err, waits);
        if (end == WatchEnd::OutputFailed)
            return ReportOutputError(io);
        if (end == WatchEnd::TraceFailed) {
            io.err << "cardbench-cli: error writing " << *options.vcd << ": " << trace.Error() << '\n';
            io.err.flush();
            return kUsageOrIoError;
        }
        // A watch ended by a signal has not timed out: waits still pending then do not give status
        // 3, and the run goes on to the last line.
        const bool stopped = MainLoopSignals::Instance().stopRequested;
        if (waiting && !stopped && waits.PendingWaits() > 0) {
            io.err << "cardbench-cli: timed out with " << PendingText(waits.PendingWaits())
                   << " still pending\n";
            io.err.flush();
            return kWaitsTimedOut;
        }
    } else if (waiting) {
        // Without --timeout the argument is empty, which sets no limit.
        switch (waits.AwaitAllReported(options.timeout)) {
        case WaitSession::Outcome::AllReported:
            break;
        case WaitSession::Outcome::OutputFailed:
            return ReportOutputError(io);
        case WaitSession::Outcome::TimedOut:
            io.err << "cardbench-cli: timed out with " << PendingText(waits.PendingWaits())
                   << " still pending\n";
            io.err.flush();
            return kWaitsTimedOut;
        }
    }
    // Statuses 2 and 3 have already returned above, so only 1 and 0 are left to choose between.
    return runner.AnyConversionFailed() || waits.AnyWaitFailed() ? kSomethingFailed : kAllDone;
}

} // namespace cardbench::cli
