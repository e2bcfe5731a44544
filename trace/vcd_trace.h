#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cardbench {

// A watch recorded as a Value Change Dump (IEEE 1364 VCD), the text format
// that logic-analyser programs (PulseView, sigrok-cli, GTKWave) open.
//
// Each watched read is one group of single-bit wires, named after the read's
// access and split by bit in the standard VCD way: "p0_1F [7]" ... "p0_1F [0]"
// for 0+1F>00, "p300 [7]" ... for the absolute 300>00; a 16- or 32-bit read
// adds its width, "p0_1E_16 [15]", so that the byte and word reads of one
// port never share a name. A viewer that joins split vectors (GTKWave's
// Autocoalesce) shows each group as one bus of the read's width. There is no
// separate vector variable: the sigrok library released today (0.5.2, in
// PulseView and sigrok-cli) stops reading a file at the first value of more
// than one bit, so a bus written as a vector would hide every change after it.
//
// Times are each read's own, in microseconds since the start of recording
// ("$timescale 1 us"); a value that changes twice within one microsecond
// shows its second value only.
//
// The file is written as it goes: the header and the first values when
// recording starts, then whatever Flush finds buffered. Only whole lines are
// ever kept: when a write fails (a full disk), the file is cut back to the
// end of the last write that succeeded, so a trace that ends early, or that
// a crash cuts short, still opens.
//
// The ports are fixed when recording starts: a VCD file declares every
// variable before its first value. A read watched after that is not in the
// trace (Find does not know it); recording again includes it.
//
// Recording a running watch, as a window's Record and Stop recording do:
//   Open(path)                       refuse the path at once if it fails;
//   Start(rows, now)                 each row's read and its last value;
//   each tick: Record(Find(row), time of the row's new read, its value)
//              for every row whose read was new, Unwatched(...) for a
//              row stopped, then Flush();
//   Close(now)                       on Stop recording or when the watch ends.
// A false answer anywhere means the trace has stopped (Failed(), Error());
// the watch itself goes on, or not, as the caller decides.
class VcdTrace {
public:
    using Clock = std::chrono::steady_clock;

    // A watched read as recording starts: its command ("0+1F>00") and its
    // value if it has been read (unknown, "x", until then).
    struct Port {
        std::string read;
        std::optional<std::uint32_t> value;
    };

    VcdTrace() = default;
    ~VcdTrace();
    VcdTrace(VcdTrace&& other) noexcept;
    VcdTrace& operator=(VcdTrace&& other) noexcept;
    VcdTrace(const VcdTrace&) = delete;
    VcdTrace& operator=(const VcdTrace&) = delete;

    // Creates the file, or empties it, and keeps it open; nothing is written
    // yet. False, with Error() set, when it cannot be opened for writing:
    // before anything has been read, so a caller can refuse the path at once.
    bool Open(const std::filesystem::path& path);

    // Writes the header, one group of wires per read in the order given
    // (ports are numbered so, from 0), and each read's value at time 0,
    // start. Each read must be a watchable read (CheckWatchableRead): a
    // caller passes the reads it watches. False, with Error() set, if the
    // write fails, or if the trace is not open or already started.
    bool Start(std::span<const Port> ports, Clock::time_point start);

    // The number of the port watched by this access (card, port and width;
    // the value typed does not matter), or none when it is not in the trace.
    std::optional<std::size_t> Find(std::string_view read) const;

    // The port was read at time and gave value: buffered, and written at the
    // next Flush (or once 64 KiB are buffered). Only bits that changed are
    // written. A time before the last one written counts as that one.
    // False once the trace has failed (then nothing is kept).
    bool Record(std::size_t port, Clock::time_point time, std::uint32_t value);

    // The port is no longer watched from time on: its wires become unknown
    // ("x") until it is recorded again.
    bool Unwatched(std::size_t port, Clock::time_point time);

    // Writes what is buffered. False when the write fails: the file is then
    // cut back to its last whole write and closed, Failed() is true and
    // Error() says why ("No space left on device").
    bool Flush();

    // Flushes and closes the file: false if this or an earlier write failed.
    // With end, the time recording ended is written first: a reader holds
    // the last values until then (sigrok shows no value after the last time
    // in a file).
    bool Close(std::optional<Clock::time_point> end = std::nullopt);

    bool IsOpen() const { return file_ != nullptr; }
    bool Started() const { return started_; }
    bool Failed() const { return !error_.empty(); }
    // Why opening or writing failed: the system's text for the error.
    const std::string& Error() const { return error_; }
    const std::filesystem::path& Path() const { return path_; }
    std::size_t PortCount() const { return ports_.size(); }

private:
    struct Wires {
        std::int32_t card = -1;
        std::uint32_t port = 0;
        int bits = 8;
        std::size_t firstWire = 0; // in codes_: bit 0's wire; bit n's is n after it
        std::uint32_t value = 0;
        bool known = false;     // value holds what the wires show
    };

    void WriteTime(Clock::time_point time);
    void WriteBits(const Wires& wires, std::uint32_t value, std::uint32_t which);
    void WriteUnknown(const Wires& wires);
    bool Fail(int error);

    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    std::uintmax_t kept_ = 0; // bytes in the file, all of them whole lines
    std::string buffer_;      // lines not yet written
    std::vector<Wires> ports_;
    std::vector<std::string> codes_; // every wire's code, in declaration order
    Clock::time_point start_{};
    std::optional<std::uint64_t> lastTime_; // microseconds, last "#" written
    bool started_ = false;
    std::string error_;
};

// The name of the wires of a read: "p0_1F" for 0+1F>00, "p300" for 300>00,
// "p0_1E_16" for 0+1E>0000. Throws as CheckWatchableRead does.
std::string TraceName(std::string_view read);

} // namespace cardbench
