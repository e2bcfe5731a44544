/*
 * Records timed register reads through VcdTrace and checks the file it leaves, mostly by parsing
 * it with a small strict reader defined here. The usual course is Open, Start with the port list
 * and a start time, Record for each read, then Flush or Close before the file is looked at. Record
 * names a port by its index in the list given to Start, and Find turns an access string into that
 * index. Times are passed in by the tests, so most results do not depend on the real clock. The
 * last tests make opening or writing fail and check what is reported and what stays in the file.
 */
#include "vcd_trace.h"

#include <conversion_error.h>

#include <gtest/gtest.h>

#include <bitset>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using cardbench::TraceName;
using cardbench::VcdTrace;
using namespace std::chrono_literals;

namespace {

// What a reader of the file sees: each group's value ('x' digits where
// unknown), most significant bit first, at each time something changed.
struct Change {
    // In units of the file's timescale, as read from the '#' line.
    std::uint64_t time;
    std::string name;
    std::string bits;
    bool operator==(const Change&) const = default;
};
// Lets a failed comparison print a change legibly, for example "#3 p0_1F=01011011".
std::ostream& operator<<(std::ostream& out, const Change& c)
{
    return out << '#' << c.time << ' ' << c.name << '=' << c.bits;
}

// An empty error means that the whole text was taken; otherwise reading stopped at the line it
// quotes, and the changes found until then remain.
struct ReadBack {
    std::string timescale;
    std::vector<std::string> names; // in declaration order, one per group
    std::vector<Change> changes;    // a group's value after each time it changed
    std::string error;              // what the reader could not take
};

// A strict reader of what VcdTrace writes: single-bit wires "NAME [BIT]",
// declared once each, times that only grow, and values only of declared
// wires; the file may end anywhere after a whole line.
ReadBack Read(const std::string& text)
{
    ReadBack back;
    struct Wire {
        std::string name;
        int bit;
    };
    // Keyed by the short code that value lines use; the wires of one group share a name and so
    // meet in one entry of values.
    std::map<std::string, Wire> wires;
    std::map<std::string, std::string> values; // name -> bits, MSB first
    std::istringstream in(text);
    std::string line;
    bool definitions = true;
    // Empty until the first '#' line, and a value line before that is an error.
    std::optional<std::uint64_t> time;
    std::map<std::string, bool> touched;
    // Adds one Change for each group touched at the current time, however many of its bits
    // changed. They come in declaration order, not in the order of the value lines, and the
    // expected lists below rely on that. It needs time to be set.
    const auto closeTime = [&] {
        for (const std::string& name : back.names)
            if (touched[name])
                back.changes.push_back({*time, name, values[name]});
        touched.clear();
    };
    while (std::getline(in, line)) {
        if (definitions) {
            std::istringstream words(line);
            std::string word;
            words >> word;
            if (word == "$timescale") {
                std::string unit, end;
                words >> back.timescale >> unit >> end;
                back.timescale += ' ' + unit;
            } else if (word == "$var") {
                std::string type, code, name, bit, end;
                int size = 0;
                words >> type >> size >> code >> name >> bit >> end;
                // The shortest bit field is three characters, as in "[0]". A code already in wires
                // would make its value lines ambiguous.
                if (type != "wire" || size != 1 || end != "$end" || bit.size() < 3 ||
                    wires.count(code)) {
                    back.error = "bad declaration: " + line;
                    return back;
                }
                // Skips the '[' and lets stoi stop at the ']': "[15]" gives 15.
                const int index = std::stoi(bit.substr(1));
                wires[code] = {name, index};
                // The first wire of a group fixes its width, "[7]" giving 8 digits, so the highest
                // bit has to be declared first. A '?' left in a result marks a bit that never got
                // a value.
                if (!values.count(name)) {
                    back.names.push_back(name);
                    values[name] = std::string(static_cast<std::size_t>(index + 1), '?');
                }
            } else if (word == "$enddefinitions") {
                definitions = false;
            }
            continue;
        }
        // These two just frame the initial values, which are read like any later ones.
        if (line.empty() || line == "$dumpvars" || line == "$end")
            continue;
        if (line[0] == '#') {
            const std::uint64_t next = std::stoull(line.substr(1));
            // An equal time is refused too, so all changes of one microsecond have to stand under
            // a single '#' line.
            if (time && next <= *time) {
                back.error = "time going back: " + line;
                return back;
            }
            if (time)
                closeTime();
            time = next;
            continue;
        }
        // A value line is one digit followed by the wire's code: "1!" sets the wire "!" to 1.
        const auto wire = wires.find(line.substr(1));
        if (!time || wire == wires.end() || std::string("01x").find(line[0]) == std::string::npos) {
            back.error = "bad value line: " + line;
            return back;
        }
        std::string& bits = values[wire->second.name];
        // The string has its highest bit first, so bit 7 of 8 lands at 8 - 1 - 7 = 0 and bit 0 at
        // the end.
        bits[bits.size() - 1 - static_cast<std::size_t>(wire->second.bit)] = line[0];
        touched[wire->second.name] = true;
    }
    // No '#' line follows the last time to close it. If that time has no values under it, nothing
    // is added.
    if (time)
        closeTime();
    return back;
}

// Binary mode keeps the bytes as written, which the tests on sizes and exact text need. A file
// that cannot be opened also gives an empty string.
std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class VcdTraceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Named after the running test, so that two tests do not write to the same file.
        path = std::filesystem::temp_directory_path() /
               ("cardbench-trace-" +
                std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".vcd");
    }
    void TearDown() override { std::filesystem::remove(path); }

    std::filesystem::path path;
    // A fixed time an hour past the clock's epoch, which leaves room for times before the start.
    const VcdTrace::Clock::time_point t0 = VcdTrace::Clock::time_point{} + 1h;
};

TEST(TraceName, ComesFromTheAccessAndItsWidth)
{
    // The number of digits after '>' sets the width: one or two give 8 bits and no suffix, "123"
    // gives _16 and eight digits give _32.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"0+1F>00", "p0_1F"},
        {"0+01f>0", "p0_1F"},    // the numbers, not the digits typed
        {"300>00", "p300"},      // an absolute port has no card
        {"0+1E>0000", "p0_1E_16"},
        {"A+4>00000000", "pA_4_32"},
        {"2F8>123", "p2F8_16"},
    };
    for (const auto& [read, name] : cases)
        EXPECT_EQ(TraceName(read), name) << read;
    // A write and an access without '>' are an invalid_argument, while a digit that is not
    // hexadecimal is a ConversionError.
    EXPECT_THROW(TraceName("0+1B<05"), std::invalid_argument);
    EXPECT_THROW(TraceName("0+1F"), std::invalid_argument);
    EXPECT_THROW(TraceName("0+1G>00"), cardbench::ConversionError);
}

TEST_F(VcdTraceTest, EachReadsChangesComeBackAtTheirMicrosecond)
{
    VcdTrace trace;
    ASSERT_TRUE(trace.Open(path)) << trace.Error();
    const std::vector<VcdTrace::Port> ports = {
        {"0+1F>00", 0x5A},          // read before recording started
        {"300>0000", std::nullopt}, // not read yet
        {"1+4>00000000", 0},
    };
    ASSERT_TRUE(trace.Start(ports, t0)) << trace.Error();
    EXPECT_TRUE(trace.Record(1, t0 + 3us, 0x8001));
    // 3.9 us is cut down to 3, not rounded to 4, so this shares a time with the record before it.
    EXPECT_TRUE(trace.Record(0, t0 + 3us + 900ns, 0x5B)); // the same microsecond
    EXPECT_TRUE(trace.Record(0, t0 + 10ms, 0x5B));        // unchanged: nothing
    EXPECT_TRUE(trace.Record(2, t0 + 10ms, 0x80000000));
    // 0x1A5 keeps its low byte, A5, which is 10100101.
    EXPECT_TRUE(trace.Record(0, t0 + 10ms + 1us, 0x1A5)); // wider than the port: its 8 bits
    EXPECT_TRUE(trace.Record(1, t0 + 2s, 0x0001));
    // From here the port's value is unknown, and its bits turn to x.
    EXPECT_TRUE(trace.Unwatched(2, t0 + 3s));
    // The same value as before the gap, yet it has to be written again, because x came in between.
    EXPECT_TRUE(trace.Record(2, t0 + 4s, 0x80000000));   // watched again: known again
    ASSERT_TRUE(trace.Close(t0 + 5s)) << trace.Error();

    const std::string text = FileText(path);
    EXPECT_EQ(text.substr(text.size() - 10), "\n#5000000\n") << "the end, for a reader to hold the last values to";
    const ReadBack back = Read(text);
    ASSERT_EQ(back.error, "");
    EXPECT_EQ(back.timescale, "1 us");
    EXPECT_EQ(back.names, (std::vector<std::string>{"p0_1F", "p300_16", "p1_4_32"}));
    const std::string zero32(32, '0');
    // Time 0 holds every group, even the one not yet read. At time 3 p0_1F comes first although it
    // was recorded second, by the reader's declaration order. The closing #5000000 has no values
    // and so no entry.
    const std::vector<Change> expected = {
        {0, "p0_1F", "01011010"},
        {0, "p300_16", std::string(16, 'x')},
        {0, "p1_4_32", zero32},
        {3, "p0_1F", "01011011"},
        {3, "p300_16", "1000000000000001"},
        {10000, "p1_4_32", "1" + std::string(31, '0')},
        {10001, "p0_1F", "10100101"},
        {2000000, "p300_16", "0000000000000001"},
        {3000000, "p1_4_32", std::string(32, 'x')},
        {4000000, "p1_4_32", "1" + std::string(31, '0')},
    };
    EXPECT_EQ(back.changes, expected);
}

TEST_F(VcdTraceTest, WritesOnlyTheBitsThatChanged)
{
    VcdTrace trace;
    ASSERT_TRUE(trace.Open(path));
    const std::vector<VcdTrace::Port> ports = {{"0+1F>00", 0x00}};
    ASSERT_TRUE(trace.Start(ports, t0));
    // What Start wrote has to be in the file by now, since this size marks where the changes
    // begin.
    const std::size_t header = FileText(path).size();
    trace.Record(0, t0 + 1us, 0x81); // bits 7 and 0
    trace.Record(0, t0 + 2us, 0x80); // bit 0
    ASSERT_TRUE(trace.Flush());
    // Bit 0's wire is "!", bit 7's "(".
    EXPECT_EQ(FileText(path).substr(header), "#1\n1!\n1(\n#2\n0!\n");
}

TEST_F(VcdTraceTest, TimesNeverGoBack)
{
    VcdTrace trace;
    ASSERT_TRUE(trace.Open(path));
    const std::vector<VcdTrace::Port> ports = {{"0+1F>00", 0}, {"0+1E>00", 0}};
    ASSERT_TRUE(trace.Start(ports, t0));
    // Replaces the initial 0 within time 0, so the reader sees just 00000001 there.
    trace.Record(0, t0 - 5s, 1);     // before the start: time 0
    trace.Record(1, t0 + 7us, 1);
    // Moved from 5 to 7 us, where it joins the other port's change under one '#' line.
    trace.Record(0, t0 + 5us, 2);    // before the last time written: at it
    ASSERT_TRUE(trace.Close());
    const ReadBack back = Read(FileText(path));
    ASSERT_EQ(back.error, "");
    const std::vector<Change> expected = {
        {0, "p0_1F", "00000001"}, {0, "p0_1E", "00000000"},
        {7, "p0_1F", "00000010"}, {7, "p0_1E", "00000001"},
    };
    EXPECT_EQ(back.changes, expected);
}

TEST_F(VcdTraceTest, FindsAPortByItsAccessOnly)
{
    VcdTrace trace;
    ASSERT_TRUE(trace.Open(path));
    EXPECT_EQ(trace.Find("0+1F>00"), std::nullopt) << "nothing before the start";
    // One port at two widths makes two entries, and the same number without a card is a third,
    // absolute port.
    const std::vector<VcdTrace::Port> ports = {{"0+1F>00", {}}, {"0+1F>0000", {}}, {"1F>00", {}}};
    ASSERT_TRUE(trace.Start(ports, t0));
    // The value after '>' does not matter, just its number of digits: D3 is two, so this is the
    // 8-bit entry at index 0.
    EXPECT_EQ(trace.Find("0+1F>D3"), 0u);
    EXPECT_EQ(trace.Find("00+001F>0"), 0u);
    EXPECT_EQ(trace.Find("0+1F>1234"), 1u);
    EXPECT_EQ(trace.Find("1F>00"), 2u);
    EXPECT_EQ(trace.Find("1+1F>00"), std::nullopt);
    EXPECT_EQ(trace.Find("0+1F>00000000"), std::nullopt);
    // A write or a malformed access finds nothing here, where TraceName would throw.
    EXPECT_EQ(trace.Find("0+1F<00"), std::nullopt);
    EXPECT_EQ(trace.Find("0+1G>00"), std::nullopt);
    // A port added after the start is not in the trace: recording it does
    // nothing, and the file stays readable.
    EXPECT_TRUE(trace.Record(7, t0 + 1ms, 1));
    ASSERT_TRUE(trace.Close());
    EXPECT_EQ(Read(FileText(path)).error, "");
}

TEST_F(VcdTraceTest, ABadReadIsRefusedBeforeAnyLine)
{
    VcdTrace trace;
    ASSERT_TRUE(trace.Open(path));
    const std::vector<VcdTrace::Port> ports = {{"0+1F>00", {}}, {"0+1B<05", {}}};
    // The first port is good, so an empty file afterwards shows that Start checks the whole list
    // before it writes.
    EXPECT_THROW(trace.Start(ports, t0), std::invalid_argument);
    ASSERT_TRUE(trace.Close());
    EXPECT_EQ(FileText(path), "");
}

TEST_F(VcdTraceTest, APathThatCannotBeWrittenIsRefusedAtOpen)
{
    VcdTrace trace;
    // path itself was never created, so the folder named under it does not exist and the open
    // fails with ENOENT.
    EXPECT_FALSE(trace.Open(path / "no-such-folder" / "trace.vcd"));
    EXPECT_FALSE(trace.IsOpen());
    EXPECT_EQ(trace.Error(), std::strerror(ENOENT));
    const std::vector<VcdTrace::Port> ports = {{"0+1F>00", {}}};
    // Start after a failed Open returns false; it does not throw.
    EXPECT_FALSE(trace.Start(ports, t0));
}

#ifndef _WIN32
TEST(VcdTraceFull, AFullDeviceFailsTheStartWithItsReason)
{
    VcdTrace trace;
    // /dev/full opens like any file but fails writes with ENOSPC, so the error first shows at
    // Start.
    ASSERT_TRUE(trace.Open("/dev/full")) << trace.Error();
    const std::vector<VcdTrace::Port> ports = {{"0+1F>00", {}}};
    EXPECT_FALSE(trace.Start(ports, VcdTrace::Clock::now()));
    EXPECT_TRUE(trace.Failed());
    EXPECT_FALSE(trace.IsOpen());
    EXPECT_EQ(trace.Error(), std::strerror(ENOSPC));
    // The failure is lasting: later calls return false, and the trace counts as no longer open.
    EXPECT_FALSE(trace.Record(0, VcdTrace::Clock::now(), 1));
    EXPECT_FALSE(trace.Close());
}

// A file that stops growing part-way through a write, as on a disk that
// fills: a child process with a file size limit writes the trace.
TEST_F(VcdTraceTest, AWriteCutShortLeavesOnlyWholeLines)
{
    constexpr rlim_t kLimit = 1500; // the header and some changes
    // The size limit cannot be raised again without privilege, so a child takes it and the test
    // process stays unlimited. The child leaves through _exit, which skips the test program's own
    // exit handlers and buffers. Its status tells the cases apart: 0 the expected failure, 3 no
    // start, 4 the wrong error or a Record still accepted, 5 no failure at all.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
        const rlimit limit{kLimit, kLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        VcdTrace trace;
        const std::vector<VcdTrace::Port> ports = {{"0+1F>00", 0}, {"0+1E>0000", 0}};
        if (!trace.Open(path) || !trace.Start(ports, t0))
            _exit(3);
        // i is both the value and the time in milliseconds, so the parent can work out each
        // expected value from the time alone. The count is far more than 1500 bytes can hold.
        for (std::uint32_t i = 1; i < 100000; ++i) {
            trace.Record(0, t0 + i * 1ms, i);
            trace.Record(1, t0 + i * 1ms, ~i);
            // A write of some changes at a time, as a watch makes them.
            if (i % 7 == 0 && !trace.Flush())
                _exit(trace.Error() == std::strerror(EFBIG) && !trace.Record(0, t0, 0) ? 0 : 4);
        }
        _exit(5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False if a signal ended the child, in which case there is no exit status to compare.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::string text = FileText(path);
    // The failing write may have filled the file up to the limit in the middle of a line. A
    // smaller size with a newline at the end shows that such a part line was removed.
    EXPECT_LT(text.size(), kLimit);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const ReadBack back = Read(text);
    ASSERT_EQ(back.error, "");
    // Two initial values at time 0 and at least two recorded ones. The loop below starts at index
    // 2 because both initial values are 0, which the formula would not give for the 16-bit port.
    ASSERT_GE(back.changes.size(), 4u);
    // What is there is the trace as recorded, up to where it stops.
    for (std::size_t i = 2; i < back.changes.size(); ++i) {
        const Change& change = back.changes[i];
        // Microseconds back to i: time 3000 gives 3, so the 8-bit port should hold 03 and the
        // 16-bit port FFFC.
        const std::uint32_t n = static_cast<std::uint32_t>(change.time / 1000);
        const bool word = change.name == "p0_1E_16";
        const std::uint32_t value = word ? (~n & 0xFFFF) : (n & 0xFF);
        // The bitset gives 32 digits; dropping the first 16 or 24 leaves the port's own width.
        EXPECT_EQ(change.bits, std::bitset<32>(value).to_string().substr(word ? 16 : 24)) << change;
    }
}
#endif

} // namespace
