#pragma once

#include "wait_session.h"

#include <chrono>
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
};

// Repeats the reads on the calling thread, the one that made the commands'
// port calls, until the duration passes, a stop signal comes (see
// MainLoopSignals::stopRequested) or out fails. Each read's first answer and each answer whose
// value changed go to out as "12.345 0+4>5B", seconds since the start first;
// the waits' reports run between rounds, so they stand among those lines.
// Every line goes out at once.
// Once it ends, one line per watch goes to err: reads, changes, reads per
// second. Returns false if out failed.
bool RunWatch(const WatchRequest& request, std::ostream& out, std::ostream& err,
              WaitSession& waits);

} // namespace cardbench::cli
