// What the command language adds on top of the one library call it makes:
// each command is timed beside the bare call, both against the same fake
// driver with recording off.
#include "port_command.h"

#include <LORVAN.h>
#include <lorvan_fake.h>

#include <benchmark/benchmark.h>

namespace {

void Quiet()
{
    fake::Reset();
    fake::SetRecording(false);
    fake::SetReadValue(0x5A);
}

void BM_Command(benchmark::State& state, const char* command)
{
    Quiet();
    for (auto _ : state)
        benchmark::DoNotOptimize(cardbench::ExecutePortCommand(command));
}

BENCHMARK_CAPTURE(BM_Command, write8, "300<00");
BENCHMARK_CAPTURE(BM_Command, read16_relative, "1+4>0000");
BENCHMARK_CAPTURE(BM_Command, write32_relative, "2+10<12345678");
BENCHMARK_CAPTURE(BM_Command, error_line, "ff+300");

void BM_BareOutPortB(benchmark::State& state)
{
    Quiet();
    std::uint32_t port = 0x300;
    for (auto _ : state) {
        benchmark::DoNotOptimize(port);
        OutPortB(port, 0);
    }
}
BENCHMARK(BM_BareOutPortB);

void BM_BareRelInPort(benchmark::State& state)
{
    Quiet();
    std::uint32_t port = 4;
    for (auto _ : state) {
        benchmark::DoNotOptimize(port);
        benchmark::DoNotOptimize(RelInPort(1, port));
    }
}
BENCHMARK(BM_BareRelInPort);

void BM_BareRelOutPortL(benchmark::State& state)
{
    Quiet();
    std::uint32_t port = 0x10;
    for (auto _ : state) {
        benchmark::DoNotOptimize(port);
        RelOutPortL(2, port, 0x12345678);
    }
}
BENCHMARK(BM_BareRelOutPortL);

} // namespace

BENCHMARK_MAIN();
