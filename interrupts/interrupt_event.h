#pragma once

#include <array>
#include <cstdint>

namespace cardbench {

// One interrupt caught by a subscription's wait. Times are steady-clock
// nanoseconds (CLOCK_MONOTONIC on Linux, Python's time.monotonic_ns()).
struct InterruptEvent {
    std::uint64_t sequence = 0;      // 0 for the first interrupt caught, then +1 each
    std::int64_t timestampNs = 0;    // when the driver's wait returned
    bool hasData = false;            // asked for with the wait (WaitForIRQData)
    std::array<std::uint8_t, 3> data{};
    // How long the line went unwatched before the wait that caught this one:
    // from the previous wait's return to this wait's call (0 for the first).
    std::int64_t rearmGapNs = 0;
    // Events dropped from the full queue just before this one: the
    // sequence numbers between the previous event taken and this one.
    std::uint64_t droppedBefore = 0;
};

} // namespace cardbench
