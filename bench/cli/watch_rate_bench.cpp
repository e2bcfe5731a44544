// cardbench-cli --watch at its fastest (--every 0) on the stand-in library:
// the reads per second it reports, against a floor measured in the same run,
// a plain loop of the same RelInPortB calls with no watch logic. Goal: the
// watch makes at least 0.8 times the floor's reads per second.
//
// Each is measured kRounds times, alternating, and the best of each taken,
// so a busy moment of the machine spoils neither alone. Both run on the one
// CPU the benchmark starts on: the CPUs of a virtual machine can differ in
// speed by half, and the floor and the watch must see the same one.

#include "cli_watch_rate.h"

#include <LORVAN.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr int kRounds = 5;
constexpr const char* kSeconds = "1";

// Reads per second of a bare loop of the call the watch makes.
double FloorRate()
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::seconds(1);
    long reads = 0;
    volatile std::uint16_t sink = 0;
    // The clock is read once every 1024 calls: nearly nothing of the floor.
    while (Clock::now() < end) {
        for (int i = 0; i < 1024; ++i)
            sink = RelInPortB(0, 0x1F);
        reads += 1024;
    }
    (void)sink;
    return static_cast<double>(reads);
}

} // namespace

int main()
{
    // The child inherits the CPU.
    const int cpu = PinToOneCpu();
    if (cpu < 0)
        return 1;
    double floor = 0;
    double watch = 0;
    for (int round = 0; round < kRounds; ++round) {
        floor = std::max(floor, FloorRate());
        const double rate = CliReadsPerSecond({"--watch", "0+1F>00", "--every", "0", "--timeout", kSeconds});
        if (rate < 0) {
            std::fprintf(stderr, "watch_rate_bench: cardbench-cli failed\n");
            return 1;
        }
        watch = std::max(watch, rate);
    }
    std::printf("on CPU %d\n", cpu);
    std::printf("floor (RelInPortB loop): %.0f reads/s\n", floor);
    std::printf("cardbench-cli --watch --every 0: %.0f reads/s\n", watch);
    std::printf("ratio: %.2f (goal >= 0.80)\n", watch / floor);
    return 0;
}
