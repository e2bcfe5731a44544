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

// The longest interval between two rounds of a watch.
inline constexpr std::chrono::seconds kLongestWatchInterval{10};
inline constexpr std::chrono::milliseconds kDefaultWatchInterval{50};

// Checks that text is a read the watch can repeat, "[CARD+]PORT>VALUE", and
// returns how many bits its answer holds (8, 16 or 32). Nothing is read.
// Throws ConversionError, with the language's own text, when a number is not
// hex (checked in the order a typed command converts them), and
// std::invalid_argument for a write or a command without an operator.
int CheckWatchableRead(std::string_view text);
// The same check as a question: can the line (a history line, say) be watched?
bool IsWatchableRead(std::string_view text);

// One watched read and what the watch has seen of it.
struct WatchedPort {
    using TimePoint = std::chrono::steady_clock::time_point;

    std::string command;          // as given
    int bits = 8;                 // 8, 16 or 32
    std::string answer;           // the last answer line, "0+4>5A"; empty before the first read
    std::uint32_t value = 0;
    std::uint64_t reads = 0;
    std::uint64_t changes = 0;    // reads whose value differed from the one before
    std::uint32_t changedBits = 0; // which bits differed at the last change
    std::array<std::uint64_t, 32> bitChanges{}; // per bit, bit 0 first
    TimePoint firstRead{};
    std::optional<TimePoint> lastChange;
    PortAccess access; // the command, converted once
    bool changedAtLastRead = false;
};

// A list of port reads, each repeated once a round through the same execution
// as a typed command (ExecutePortCommand's steps: converted once, then the
// same library call each round, the answer line made when the value changes). It has no thread of its own: the
// caller runs the rounds on the thread that makes every other port call, so a
// watched read never overlaps a typed command. Watching adds nothing to any
// history; the caller decides what to show.
class PortWatch {
public:
    using Clock = std::chrono::steady_clock;
    using ClockFunction = std::function<Clock::time_point()>;

    // now tells the time; tests give a clock of their own.
    explicit PortWatch(ClockFunction now = &Clock::now);

    // Adds a watch for the read (see CheckWatchableRead, which throws before
    // anything is added or read). It is first read in the next round, which
    // is due at once. Returns its index.
    std::size_t Add(std::string_view command);
    void Remove(std::size_t index);
    void Clear();

    // From 0 (a round whenever asked) to kLongestWatchInterval; a value
    // outside that range throws std::out_of_range.
    void SetInterval(Clock::duration interval);
    Clock::duration Interval() const { return interval_; }

    // Runs a round if one is due: every watch read once, in order. Returns
    // whether it ran. A round due because a watch was added is read at
    // once, and the interval counts from it.
    bool ReadIfDue();
    // Runs a round now, and counts the interval from it.
    void ReadRound();
    // Runs up to count rounds back to back, whatever the interval, and
    // stops after the first with news (see LastRoundHadNews). Returns how
    // many ran. For a caller that reads as fast as it can: a read then
    // costs little more than its library call.
    unsigned ReadRounds(unsigned count);
    // Whether a read of the last round was a watch's first, or changed its
    // value: a round with something new to show.
    bool LastRoundHadNews() const { return roundHadNews_; }
    // When the next round is due (now or in the past when it already is).
    Clock::time_point NextRound() const { return nextRound_; }

    Clock::time_point Now() const { return now_(); }
    const std::vector<WatchedPort>& Watches() const { return watches_; }

private:
    // now is the round's time, read from the clock when first needed.
    void ReadAll(std::optional<Clock::time_point>& now);
    // Returns whether the read was the first or changed the value.
    bool Read(WatchedPort& watch, std::optional<Clock::time_point>& now);
    // ReadRounds' loop, with read the library call for every watch.
    template <auto read>
    unsigned RoundsWith(unsigned count);
    // Read's rarer half: keeps a first or changed value.
    bool Note(WatchedPort& watch, std::uint32_t value, bool first,
              std::optional<Clock::time_point>& now);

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
