#pragma once

// The Watch window's rows as values: which reads are watched, when to read
// them, and what each row says. Each toolkit's Watch window binds a list
// control to it and draws; the rules are here once.

#include "port_watch.h"
#include "vcd_trace.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cardbench {

// A row's columns, left to right.
enum class WatchColumn { Read, Value, Bits, JustChanged, Changes };
inline constexpr int kWatchColumnCount = 5;

// The column's title: "Read", "Value", "Bits", "Just changed", "Changes".
std::string_view WatchColumnTitle(WatchColumn column);
// The warning the window shows above its rows.
std::string_view WatchWarning();

// A row whose texts a tick changed.
struct WatchRowChange {
    std::size_t row;
    unsigned columns; // one bit per WatchColumn: 1u << int(column)
    bool Has(WatchColumn column) const { return (columns >> int(column)) & 1u; }
};

// What a tick did, and when the next one is due.
struct WatchTickResult {
    // Rows whose cells changed, in row order; a row's sentence changes with
    // any of its cells.
    std::vector<WatchRowChange> changed;
    // Time until the next tick; none while nothing is watched, so that an
    // empty window keeps no timer at all.
    std::optional<std::chrono::steady_clock::duration> next;
    // A read the driver refused: every row is stopped (the window empties
    // its list) and this is the error to report.
    std::exception_ptr failure;
    // Writing the recording failed (a full disk, say): recording has
    // stopped, the file keeps what was written, and this says why.
    std::string recordingFailed;
};

class WatchTable {
public:
    using Clock = PortWatch::Clock;

    // How long a change's bits stay marked at least.
    static constexpr std::chrono::milliseconds kMarkFor{500};
    // At interval 0, how long one tick reads rounds back to back before it
    // gives the window back its input.
    static constexpr std::chrono::microseconds kBatchTime{50};
    // How often the texts follow the reads at most: more often no screen
    // shows, nor any reader reads.
    static constexpr std::chrono::milliseconds kRefreshEvery{40};

    // now tells the time; tests give a clock of their own.
    explicit WatchTable(PortWatch::ClockFunction now = &Clock::now);

    struct Added {
        std::size_t row;
        bool added; // false: a read of the same port was watched, and is its row
    };
    // Watches the read in a row at the end, unless a read of the same port
    // (card, port and width, SameWatchedPort) is watched already: then that
    // row is the answer, as it is. Throws (see CheckWatchableRead), adding
    // nothing, if it is not a read. A new row is read at the next tick,
    // which is due at once.
    Added Watch(std::string_view read);
    // The row that watches the read's port, if any (throws as Watch when
    // it is not a read). For a list that must announce a row before it
    // comes.
    std::optional<std::size_t> RowOf(std::string_view read) const;
    // Stops the row's watch (nothing outside the rows). Returns the row to
    // select next: the one that took its place, or the new last; none when
    // no row is left.
    std::optional<std::size_t> Stop(std::size_t row);
    void StopAll();
    std::size_t RowCount() const { return rows_.size(); }

    // From 0 (as fast as possible) to kLongestWatchInterval; outside that
    // range std::out_of_range, and nothing changes.
    void SetInterval(Clock::duration interval);
    Clock::duration Interval() const { return watch_.Interval(); }

    // Reads what is due (at interval 0, rounds back to back for kBatchTime)
    // and brings the rows' texts up to date. Never throws: a refused read
    // comes back as failure.
    WatchTickResult Tick();

    // A row's texts as of the last tick. Before its first read, Read is the
    // read as given and the other cells are empty.
    const std::string& Cell(std::size_t row, WatchColumn column) const;
    // The row in one sentence, for a screen reader (WatchSentence).
    const std::string& Sentence(std::size_t row) const;
    // For drawing the bits: how many, their value, and those just changed.
    int Bits(std::size_t row) const { return watch_.Watches()[row].Bits(); }
    std::uint32_t Value(std::size_t row) const { return rows_[row].value; }
    std::uint32_t MarkedBits(std::size_t row) const { return rows_[row].marked; }
    bool IsRead(std::size_t row) const { return rows_[row].read; }

    // Recording: from now on every read that is news to its row (its first,
    // or a change) goes, at its own time, into a Value Change Dump at path
    // (see VcdTrace) of the rows watched now; a row added later is not in
    // it, a row stopped shows unknown from then on. False, with the reason
    // in error and nothing recording, when the file cannot be written.
    bool StartRecording(const std::filesystem::path& path, std::string& error);
    // Closes the recording at the current time. False, with the reason in
    // error, when a write failed; true when nothing was recording.
    bool StopRecording(std::string& error);
    bool Recording() const { return trace_ != nullptr; }

    const PortWatch& Watches() const { return watch_; }

private:
    struct Shown {
        std::array<std::string, kWatchColumnCount> cells;
        std::string sentence;
        std::uint32_t value = 0;
        std::uint32_t marked = 0;
        bool read = false;
    };
    // Returns whether a round ran.
    bool ReadDue();
    // Puts the last round's news into the recording.
    void RecordNews();
    // Brings row's texts up to date; returns the columns that changed.
    unsigned Refresh(std::size_t row, Clock::time_point now);
    std::optional<Clock::duration> NextTick(Clock::time_point now) const;

    PortWatch watch_;
    std::vector<Shown> rows_;
    bool refreshDue_ = true;        // a row was added
    bool readSinceRefresh_ = false; // texts may be behind the reads
    Clock::time_point lastRefresh_{};
    std::optional<Clock::time_point> markOff_; // the first shown mark to go off by time
    std::unique_ptr<VcdTrace> trace_;
    std::vector<std::optional<std::size_t>> tracePorts_; // per row: its port in the trace
};

} // namespace cardbench
