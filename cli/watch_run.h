#pragma once

#include "wait_session.h"

#include <vcd_trace.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

namespace cardbench::cli {

// What a watch asks for: the reads, the time between two rounds, and how
// long it runs (as long as no signal ends it, without a time).
struct WatchRequest {
    std::vector<std::string_view> reads; // each already checked to be a read
    std::chrono::nanoseconds every;
    std::optional<std::chrono::nanoseconds> duration;
    // Also records the watch there (if set), an open trace not yet started.
    VcdTrace* trace = nullptr;
    // Whether the output's reader has gone (if set): asked every
    // kGoneLookInterval or so, so that a watch with no line due ends too.
    std::function<bool()> outputGone = {};
};

// How often a watch asks whether its output's reader has gone.
inline constexpr std::chrono::milliseconds kGoneLookInterval{20};

// Why a watch ended.
enum class WatchEnd { Done, OutputFailed, TraceFailed };

// Repeats the reads on the calling thread, the one that made the commands'
// port calls, until the duration passes, a stop signal comes (see
// MainLoopSignals::stopRequested) or out fails. Each read's first answer and each answer whose
// value changed go to out as "12.345 0+4>5B", seconds since the start first;
// the waits' reports run between rounds, so they stand among those lines.
// A reader that goes away ends the watch as a failed write does, whether or
// not a line is due (see outputGone).
// Every line goes out at once.
// With a trace, the watch starts it (time 0 is the lines' 0) and records
// each read that gives a line, at that line's time; what it buffers is
// written at each look at the clock (every round, or every 4096 reads back
// to back). A trace that cannot be written ends the watch. The watch closes
// it when it ends, at its end time.
// Once it ends, one line per watch goes to err: reads, changes, reads per
// second. Returns why it ended: out or the trace failed, or neither.
WatchEnd RunWatch(const WatchRequest& request, std::ostream& out, std::ostream& err,
                  WaitSession& waits);

} // namespace cardbench::cli
