#pragma once

#include "cli_options.h"
#include "input_buffer.h"
#include "wait_session.h"

#include <functional>
#include <ostream>

namespace cardbench::cli {

// Exit statuses, most important first where several apply.
inline constexpr int kUsageOrIoError = 2; // bad arguments, input or output failed
inline constexpr int kWaitsTimedOut = 3;  // --timeout passed with waits pending
inline constexpr int kSomethingFailed = 1; // a number, or a wait, failed
inline constexpr int kAllDone = 0;

// Where a run reads and writes.
struct CliStreams {
    std::ostream& out;
    std::ostream& err;
    bool flushEachAnswer; // see CommandRunner
    InputBuffer::ReadFunction readInput;
    // The system's error number of the failed write to out, or 0.
    std::function<int()> outputError;
    // Called as a watch starts, once the commands are done (if set).
    std::function<void()> watchStarting = {};
    // Whether out's reader has gone, asked without writing (if set); out
    // has then failed, with outputError telling why.
    std::function<bool()> outputGone = {};
};

// Reports an input or output error on err, with the system's text for the
// error number (if any); returns kUsageOrIoError.
int ReportIoError(std::ostream& err, std::string_view what, int error);

// Reports a usage error on err, with the hint to --help; returns
// kUsageOrIoError.
int ReportUsageError(std::ostream& err, std::string_view message);

// One run of cardbench-cli once its arguments are read: the survey, then the
// waits are started, then each command in order, the lines of standard input
// at each "-", then the watch if there is one, else the wait for the last
// report. A --vcd file that cannot be opened for writing stops the run
// first, as a usage error. The first answer or report
// that cannot be written, or the first failed read of standard input, ends
// the run. Returns the exit status. The waits' owner shuts them down after.
int RunCli(const CliOptions& options, const CliStreams& io, WaitSession& waits);

} // namespace cardbench::cli
