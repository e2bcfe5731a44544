// Feeds arbitrary command lines to cardbench-cli's option parser: the
// arguments are the input split at each NUL byte (no argument can hold one).
// Beyond not crashing, it checks the promise the run relies on: what the
// parser accepts, the watch takes without a throw, so that nothing is refused
// after the commands have already touched the ports.
#include "cli_options.h"

#include <port_watch.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Each argument its own string, so that ASan sees a read past its end.
    std::vector<std::string> args;
    std::string arg;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(std::move(arg));
            arg.clear();
        } else {
            arg += static_cast<char>(data[i]);
        }
    }
    args.push_back(std::move(arg));
    std::vector<const char*> argv;
    for (const std::string& text : args)
        argv.push_back(text.c_str());

    using cardbench::cli::CliOptions;
    const CliOptions options = cardbench::cli::ParseArguments(argv);
    if (options.action == CliOptions::Action::UsageError) {
        if (options.error.empty())
            std::abort();
        return 0;
    }
    if (options.action != CliOptions::Action::Run)
        return 0;
    if (options.timeout && (*options.timeout <= std::chrono::nanoseconds::zero() ||
                            *options.timeout > cardbench::cli::kLongestTimeout))
        std::abort();
    if (options.vcd && options.watches.empty())
        std::abort();
    // Nothing to do makes standard input read.
    if (options.commands.empty() && !options.cards && options.waits.empty() && options.watches.empty())
        std::abort();
    // The watch as the run sets it up: an interval or a read it refuses
    // throws, which ends the fuzzer as it ended the program.
    cardbench::PortWatch watch([] { return cardbench::PortWatch::Clock::time_point{}; });
    watch.SetInterval(std::chrono::duration_cast<cardbench::PortWatch::Clock::duration>(options.every));
    for (std::string_view read : options.watches)
        watch.Add(read);
    return 0;
}
