// What --vcd costs a watch at its fastest: cardbench-cli --watch at --every 0
// with 16 watched reads that keep changing, recorded to a trace file, against
// the same watch without it (the floor), in the same run. Goal: the trace
// keeps at least 0.9 times the floor's reads per second.
//
// The reads: on each of the stand-in's two cards, its interrupt count (port
// 1F) read as a byte, a word and a long, on the card and at its absolute
// address, with the card's timer raising an interrupt every 10 ms: each read
// changes 100 times a second, some 1600 lines and trace records a second.
// Each is measured kRounds times, alternating, the best of each taken, on
// the one CPU the benchmark starts on.

#include "cli_watch_rate.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRounds = 5;

std::vector<std::string> WatchArgs()
{
    std::vector<std::string> args;
    for (const auto& [card, base] : {std::pair{0u, 0x300u}, {1u, 0x320u}})
        for (const auto& [offset, digits] : {std::pair{0x1Fu, "00"}, {0x1Eu, "0000"},
                                            {0x1Cu, "00000000"}, {0x1Du, "00000000"}}) {
            char relative[32];
            char absolute[32];
            std::snprintf(relative, sizeof relative, "%X+%X>%s", card, offset, digits);
            std::snprintf(absolute, sizeof absolute, "%X>%s", base + offset, digits);
            args.insert(args.end(), {"--watch", relative, "--watch", absolute});
        }
    args.insert(args.end(), {"0+1B<01", "1+1B<01", "--every", "0", "--timeout", "1"});
    return args;
}

} // namespace

int main()
{
    const int cpu = PinToOneCpu();
    if (cpu < 0)
        return 1;
    const std::string trace =
        (std::filesystem::temp_directory_path() / ("cardbench-vcd-bench-" + std::to_string(getpid()) + ".vcd")).string();
    std::vector<std::string> traced = WatchArgs();
    traced.insert(traced.end(), {"--vcd", trace});
    double floor = 0;
    double withTrace = 0;
    std::uintmax_t traceSize = 0;
    for (int round = 0; round < kRounds; ++round) {
        const double plain = CliReadsPerSecond(WatchArgs());
        const double recorded = CliReadsPerSecond(traced);
        if (plain < 0 || recorded < 0) {
            std::fprintf(stderr, "vcd_cost_bench: cardbench-cli failed\n");
            std::filesystem::remove(trace);
            return 1;
        }
        floor = std::max(floor, plain);
        withTrace = std::max(withTrace, recorded);
        traceSize = std::filesystem::file_size(trace);
    }
    std::filesystem::remove(trace);
    std::printf("on CPU %d, 16 watches at --every 0 for 1 s\n", cpu);
    std::printf("floor (no --vcd): %.0f reads/s per watch\n", floor);
    std::printf("with --vcd: %.0f reads/s per watch (a trace of %ju bytes)\n", withTrace, traceSize);
    std::printf("ratio: %.2f (goal >= 0.90)\n", withTrace / floor);
    return 0;
}
