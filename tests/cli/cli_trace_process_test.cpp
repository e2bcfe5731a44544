// cardbench-cli --watch ... --vcd FILE as a process on the stand-in library,
// its trace read back by sigrok-cli, the reader PulseView is built on: what
// sigrok sees must be what the watch's lines said, in the same order.

#include "run_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kSigrok = "/usr/bin/sigrok-cli";

// One value of one watched read: the wires' name and the value, at a time
// in microseconds.
struct Event {
    std::string name;
    std::uint32_t value;
    double micros;
};

// The watch lines as events: "0.020 0+1F>01" is p0_1F = 1 at 20 ms. Lines
// that are no watch lines (the commands' answers) are left out.
std::vector<Event> WatchEvents(const std::string& out)
{
    static const std::regex form(R"((\d+\.\d{3}) (?:([0-9A-F]+)\+)?([0-9A-F]+)>([0-9A-F]+))");
    std::vector<Event> events;
    for (const std::string& line : Lines(out)) {
        std::smatch m;
        if (!std::regex_match(line, m, form))
            continue;
        std::string name = "p";
        if (m[2].matched)
            name.append(m[2].str()).append("_");
        name.append(m[3].str());
        const std::size_t digits = m[4].length();
        if (digits > 2)
            name += digits > 4 ? "_32" : "_16";
        events.push_back({name, static_cast<std::uint32_t>(std::stoul(m[4], nullptr, 16)),
                          std::stod(m[1]) * 1e6});
    }
    return events;
}

struct SigrokRead {
    int exitStatus = -1;
    std::string err;
    std::vector<Event> events; // in time order, each group's bits joined again
};

// What sigrok-cli reads in the file, written out again by its own VCD
// writer ("#TIME code value ..." lines, one wire per channel named
// "p0_1F[7]"). A group's event comes at each time any of its bits changed,
// and at time 0 for its first value.
SigrokRead ReadWithSigrok(const std::filesystem::path& trace)
{
    SigrokRead read;
    const ProcessResult r = RunProcess(kSigrok, {"-I", "vcd", "-i", trace.string(), "-O", "vcd"});
    read.exitStatus = r.exitStatus;
    read.err = r.err;
    static const std::regex var(R"(\$var wire 1 (\S+) (\S+)\[(\d+)\] \$end)");
    struct Wire {
        std::string name;
        int bit;
    };
    std::map<std::string, Wire> wires;
    std::vector<std::string> order;           // the groups, as declared
    std::map<std::string, std::uint32_t> values;
    for (const std::string& line : Lines(r.out)) {
        std::smatch m;
        if (std::regex_match(line, m, var)) {
            wires[m[1]] = {m[2], std::stoi(m[3])};
            if (!values.count(m[2])) {
                order.push_back(m[2]);
                values[m[2]] = 0;
            }
            continue;
        }
        if (line.empty() || line[0] != '#')
            continue;
        std::istringstream words(line);
        std::string word;
        words >> word;
        const double micros = std::stod(word.substr(1));
        std::map<std::string, bool> changed;
        while (words >> word) {
            const auto wire = wires.find(word.substr(1));
            if (wire == wires.end()) {
                read.err += "unknown wire in: " + line + "\n";
                continue;
            }
            std::uint32_t& value = values[wire->second.name];
            const std::uint32_t bit = 1u << wire->second.bit;
            value = word[0] == '1' ? value | bit : value & ~bit;
            changed[wire->second.name] = true;
        }
        for (const std::string& name : order)
            if (changed[name] || micros == 0)
                read.events.push_back({name, values[name], micros});
    }
    return read;
}

// The watch lines and the trace agree: the same values of the same reads,
// in the same order, each at its line's time (which has milliseconds). A
// read's first value may show earlier: the trace starts with every value
// unknown, which sigrok takes for 0, so a first value of 0 shows from 0.
void ExpectSameEvents(const std::vector<Event>& lines, const std::vector<Event>& trace)
{
    ASSERT_EQ(trace.size(), lines.size());
    std::map<std::string, bool> seen;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(i));
        EXPECT_EQ(trace[i].name, lines[i].name);
        EXPECT_EQ(trace[i].value, lines[i].value);
        const double late = trace[i].micros - lines[i].micros;
        const bool first = !seen[lines[i].name];
        seen[lines[i].name] = true;
        EXPECT_TRUE(late <= 501.0 && (first || late >= -501.0))
            << trace[i].micros << " us in the trace, " << lines[i].micros << " in the line";
    }
}

class CliTraceProcess : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kSigrok))
            GTEST_SKIP() << kSigrok << " is missing (Debian package sigrok-cli)";
        folder = std::filesystem::temp_directory_path() /
                 ("cardbench-trace-" + std::to_string(::getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        trace = folder / "watch.vcd";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    std::filesystem::path trace;
};

TEST_F(CliTraceProcess, SigrokReadsTheWatchLinesValuesInTheirOrder)
{
    // Two cards' interrupt counts at different rates, and a word read that
    // holds card 0's count in its high byte: three groups, 32 wires. Each
    // count starts at 0, the first value of each group.
    const ProcessResult r = RunProcess(CARDBENCH_CLI_PATH,
        {"--watch", "0+1F>00", "--watch", "1+1F>00", "--watch", "0+1E>0000", "0+1B<02", "1+1B<03",
         "--every", "0.001", "--timeout", "0.6", "--vcd", trace.string()});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const std::vector<Event> lines = WatchEvents(r.out);
    // 50 and 33 interrupts a second: however busy the machine, many changes.
    ASSERT_GE(lines.size(), 20u) << r.out;
    const SigrokRead read = ReadWithSigrok(trace);
    ASSERT_EQ(read.exitStatus, 0) << read.err;
    ExpectSameEvents(lines, read.events);
}

TEST_F(CliTraceProcess, APathThatCannotBeWrittenIsAUsageErrorAndNothingRuns)
{
    const std::vector<std::pair<std::string, int>> cases = {
        {(folder / "no-such-folder" / "watch.vcd").string(), ENOENT},
        {folder.string(), EISDIR},
    };
    for (const auto& [path, error] : cases) {
        SCOPED_TRACE(path);
        const ProcessResult r = RunProcess(CARDBENCH_CLI_PATH,
            {"0+1B<05", "--watch", "0+1F>00", "--vcd", path, "--timeout", "1"});
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_EQ(r.out, "") << "the write ran";
        EXPECT_EQ(r.err, "cardbench-cli: --vcd: cannot write '" + path + "': " +
                             std::strerror(error) + "\nTry 'cardbench-cli --help' for more information.\n");
    }
}

TEST_F(CliTraceProcess, AFullDiskEndsTheWatchWithOneLineAndTheTraceStillOpens)
{
    // A device that takes nothing: the header cannot be written.
    {
        const ProcessResult r = RunProcess(CARDBENCH_CLI_PATH, {"--watch", "0+1F>00", "--vcd", "/dev/full"});
        EXPECT_EQ(r.exitStatus, 2);
        const std::vector<std::string> err = Lines(r.err);
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.back(), std::string("cardbench-cli: error writing /dev/full: ") + std::strerror(ENOSPC));
    }
    // A file that fills up part-way (a size limit of 2 blocks, from the
    // shell), with no --timeout: the watch must end by itself. The lines go
    // to standard output, a file no larger than the trace.
    const ProcessResult r = RunProcess("/bin/sh",
        {"-c", "trap '' XFSZ; ulimit -f 2; exec \"$0\" \"$@\"", CARDBENCH_CLI_PATH,
         "--watch", "0+1F>00", "0+1B<01", "--every", "0", "--vcd", trace.string()});
    EXPECT_EQ(r.exitStatus, 2);
    const std::vector<std::string> err = Lines(r.err);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), "cardbench-cli: error writing " + trace.string() + ": " + std::strerror(EFBIG));
    ASSERT_EQ(err.size(), 2u) << "a summary and the one line";
    const SigrokRead read = ReadWithSigrok(trace);
    ASSERT_EQ(read.exitStatus, 0) << read.err;
    EXPECT_EQ(read.err.find("unknown wire"), std::string::npos) << read.err;
    // What the trace kept is where the lines began.
    std::vector<Event> lines = WatchEvents(r.out);
    ASSERT_GE(read.events.size(), 5u);
    ASSERT_GT(lines.size(), read.events.size());
    lines.resize(read.events.size());
    ExpectSameEvents(lines, read.events);
}

} // namespace
