#pragma once

#include "port_command.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cardbench {

// The longest interval between two rounds of a watch, and the one a watch
// starts with: every front end takes its limits from here.
inline constexpr std::chrono::seconds kLongestWatchInterval{10};
inline constexpr std::chrono::milliseconds kDefaultWatchInterval{50};

// Whether a watch takes the interval: from 0 to kLongestWatchInterval, on
// the exact value (10 s and 1 ns is too long). Asks before SetInterval,
// which throws.
constexpr bool IsWatchInterval(std::chrono::nanoseconds interval) noexcept
{
    return interval >= std::chrono::nanoseconds::zero() && interval <= kLongestWatchInterval;
}

// Checks that text is a read the watch can repeat, "[CARD+]PORT>VALUE", and
// returns how many bits its answer holds (8, 16 or 32). Nothing is read.
// Throws ConversionError, with the language's own text, when a number is not
// hex (checked in the order a typed command converts them), and
// std::invalid_argument for a write or a command without an operator.
int CheckWatchableRead(std::string_view text);
// The same check as a question: can the line (a history line, say) be watched?
bool IsWatchableRead(std::string_view text);

// One watched read and what the watch has seen of it, as the watch keeps it:
// only the watch changes it.
class WatchedPort {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    const std::string& Command() const { return command_; } // as given
    const PortAccess& Access() const { return access_; }    // the command, converted once
    int Bits() const { return bits_; }                       // 8, 16 or 32
    // The last answer line, "0+4>5A"; empty before the first read.
    const std::string& Answer() const { return answer_; }
    std::uint32_t Value() const { return static_cast<std::uint32_t>(value_); }
    std::uint64_t Reads() const { return reads_; }
    // Reads whose value differed from the one before.
    std::uint64_t Changes() const { return changes_; }
    // Which bits differed at the last change.
    std::uint32_t ChangedBits() const { return changedBits_; }
    // Per bit, bit 0 first: how often it changed.
    const std::array<std::uint64_t, 32>& BitChanges() const { return bitChanges_; }
    const std::optional<TimePoint>& LastChange() const { return lastChange_; }
    // Whether the last round's read of it changed its value.
    bool ChangedAtLastRead() const { return changedAtLastRead_; }
    // Whether the last round's read of it was news: its first read, or a
    // change. NewAt is when that read was made.
    bool WasNew() const { return wasNew_; }
    TimePoint NewAt() const { return newAt_; }

private:
    friend class PortWatch;
    // Before the first read the value is one no read can give, so that the
    // first read differs from it like a change.
    static constexpr std::uint64_t kNotRead = std::uint64_t{1} << 32;

    std::string command_;
    PortAccess access_;
    int bits_ = 8;
    std::string answer_;
    std::uint64_t value_ = kNotRead;
    std::uint64_t reads_ = 0;
    std::uint64_t changes_ = 0;
    std::uint32_t changedBits_ = 0;
    std::array<std::uint64_t, 32> bitChanges_{};
    std::optional<TimePoint> lastChange_;
    TimePoint newAt_{};
    bool changedAtLastRead_ = false;
    bool wasNew_ = false;
};

// Whether two reads are of the same port: the same card (or none), port and
// width. Watching one of them is watching the other.
bool SameWatchedPort(const PortAccess& a, const PortAccess& b);

// A list of port reads, each repeated once a round through the same execution
// as a typed command (ExecutePortCommand's steps: converted once, then the
// same library call each round, the answer line made when the value changes).
// It has no thread of its own: the caller runs the rounds on the thread that
// makes every other port call, so a watched read never overlaps a typed
// command. Watching adds nothing to any history; the caller decides what to
// show.
class PortWatch {
public:
    using Clock = std::chrono::steady_clock;
    using ClockFunction = std::function<Clock::time_point()>;

    // now tells the time; tests give a clock of their own.
    explicit PortWatch(ClockFunction now = &Clock::now);

    struct Added {
        std::size_t index; // of the watch of that port
        bool added;        // false: the port was already watched
    };
    // Watches the read (see CheckWatchableRead, which throws before anything
    // is added or read), unless a read of the same port is watched already
    // (SameWatchedPort): then that watch stays as it is, and is the answer.
    // A new watch is first read in the next round, which is due at once.
    Added Add(std::string_view command);
    void Remove(std::size_t index);
    void Clear();

    // From 0 (a round whenever asked) to kLongestWatchInterval; a value
    // outside that range (see IsWatchInterval) throws std::out_of_range.
    void SetInterval(Clock::duration interval);
    Clock::duration Interval() const { return interval_; }

    // Runs a round if one is due: every watch read once, in order. Returns
    // whether it ran. A round due because a watch was added is read at
    // once, and the interval counts from it.
    bool ReadIfDue();
    // Runs up to count rounds back to back, whatever the interval, and
    // stops after the first with news (see LastRoundHadNews). Returns how
    // many ran. For a caller that reads as fast as it can: a read then
    // costs little more than its library call.
    unsigned ReadRounds(unsigned count);
    // Whether a read of the last round was news to its watch (WasNew).
    bool LastRoundHadNews() const { return roundHadNews_; }
    // When the next round is due (now or in the past when it already is).
    Clock::time_point NextRound() const { return nextRound_; }

    Clock::time_point Now() const { return now_(); }
    const std::vector<WatchedPort>& Watches() const { return watches_; }

private:
    using Moment = std::optional<Clock::time_point>; // read from the clock when first needed

    // The one read loop: up to count rounds, ending after the first with
    // news. Every watch is read once a round, in order.
    unsigned Rounds(unsigned count, Moment& now);
    // A read that was news: keeps its value, counts a change.
    void Note(WatchedPort& watch, std::uint32_t value, Moment& now);

    ClockFunction now_;
    Clock::duration interval_ = kDefaultWatchInterval;
    Clock::time_point nextRound_;
    bool roundDue_ = true; // nothing read yet, or a watch was added
    bool roundHadNews_ = false;
    std::vector<WatchedPort> watches_;
};

// The bits a window marks as just changed: those of the last change while
// the last read still changed something, and for at least markFor after it.
std::uint32_t MarkedBits(const WatchedPort& watch, PortWatch::Clock::time_point now,
                         PortWatch::Clock::duration markFor = std::chrono::milliseconds(500));

// The watch's bits as text, most significant first, in groups of four:
// "0101 1010".
std::string BitsText(const WatchedPort& watch);

// The watch in one sentence, for a screen reader: "0+4>5A, bits 0101 1010,
// 3 changes".
std::string WatchSentence(const WatchedPort& watch);

} // namespace cardbench
