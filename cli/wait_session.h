#pragma once

#include "cli_options.h"
#include "input_buffer.h"

#include <waits_window.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

namespace cardbench::cli {

struct InputRelay;

// The interrupt waits of one cardbench-cli run, on the same wait threads,
// waiting list and report hand-over as the window's. It stands in for the
// window: each report line goes to standard output like an answer, the wait
// label is not shown, and a wait that fails is reported on standard error.
//
// Reports run on the main thread, between commands and whenever it would
// otherwise block: while it waits for standard input (read on a thread of
// its own, see ReadInput) and, once the commands are done, while it waits for
// the last report. So report lines stand among the answers in the order
// things happened.
//
// The owner ends the run with ShutdownWaits and then destroys the session,
// which closes the report channel, as the window program does.
class WaitSession final : public WaitsWindow {
public:
    // flushEachLine as for the answers (see CommandRunner).
    WaitSession(std::ostream& out, std::ostream& err, bool flushEachLine);
    ~WaitSession();
    WaitSession(const WaitSession&) = delete;
    WaitSession& operator=(const WaitSession&) = delete;

    // Opens the report channel and starts the waits, in order. Returns once
    // each is pending in the driver (see driver_wait_probe.h), so that a
    // command that raises the interrupt at once releases them; where the
    // system gives no sign of that, once each has reached its library call
    // and a moment more. A wait that cannot start is reported on err and
    // counts as a failure.
    void Start(const std::vector<WaitRequest>& waits);

    // Runs the reports handed over since the last time, without blocking.
    // Returns whether there were any.
    bool RunArrivedReports();

    // A read function for InputBuffer: has read (the real one) fill the
    // buffer on the input thread, and runs the reports that arrive meanwhile,
    // flushing them out at once. Ends the input (0 bytes) if the output fails.
    IoResult ReadInput(const InputBuffer::ReadFunction& read, char* buffer, std::size_t size);

    enum class Outcome { AllReported, OutputFailed, TimedOut };
    // Once the commands are done: runs reports as they come until every wait
    // has reported, the output fails, or the time-out (if any) passes.
    Outcome AwaitAllReported(std::optional<std::chrono::nanoseconds> timeout);

    std::size_t PendingWaits() const;
    // A wait reported a nonzero status, failed, or could not start.
    bool AnyWaitFailed() const { return failed_; }

    // The status a wait reported; called by its report.
    void NoteStatus(std::uint32_t status);

    void AppendResultLine(std::string_view line) override;
    void SetWaitLabelCaption(std::string_view caption) override;
    void ReportWaitFailure(std::string_view message) override;

private:
    std::ostream& out_;
    std::ostream& err_;
    bool flushEachLine_;
    bool open_ = false;
    bool failed_ = false;
    std::shared_ptr<InputRelay> input_; // shared with the input thread
};

} // namespace cardbench::cli
