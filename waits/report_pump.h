#pragma once

#include "report_hand_over.h"

#include <atomic>
#include <functional>
#include <utility>

namespace cardbench {

// Runs the interrupt waits' reports on a window's main loop, whatever its
// toolkit. A worker's wake-up (Wake) has the loop sent one message through
// post; when the loop delivers it, modal loops included and never in the
// middle of another handler, the window calls RunReports, which runs the
// reports handed over a slice at a time and posts again while some are left.
class ReportPump {
public:
    // Puts one run-the-reports message on the loop's queue (PostMessage, a
    // posted event), from any thread. Throws when it cannot (the queue is
    // full, no memory): the hand-over then wakes the pump again later.
    using Post = std::function<void()>;
    // Runs one slice of reports; true when some are left.
    using RunSlice = std::function<bool()>;

    explicit ReportPump(Post post, RunSlice runSlice = &ReportHandOver::RunQueuedReports)
        : post_(std::move(post)), runSlice_(std::move(runSlice))
    {
    }

    // Any thread. At most one message is waiting at a time. Throws what post
    // throws.
    void Wake();

    // Main thread, when the loop delivers the message. True when reports are
    // left for the next message, which is already posted.
    bool RunReports();

private:
    Post post_;
    RunSlice runSlice_;
    std::atomic<bool> posted_{false};
};

} // namespace cardbench
