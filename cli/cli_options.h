#pragma once

#include <port_watch.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cardbench::cli {

// An interrupt wait to start before the commands run: --wait or --wait-data.
struct WaitRequest {
    enum class Kind { Plain, Data };

    Kind kind = Kind::Plain;
    std::int32_t card = 0;

    bool operator==(const WaitRequest&) const = default;
};

// What the command line of cardbench-cli asks for.
struct CliOptions {
    enum class Action { Run, Help, Version, UsageError };

    Action action = Action::Run;
    bool cards = false;                    // --cards: card survey first
    std::vector<WaitRequest> waits;        // in the order given
    // --timeout: how long to wait for the waits' reports once the commands
    // are done; none means as long as it takes.
    std::optional<std::chrono::nanoseconds> timeout;
    std::vector<std::string_view> commands; // in order; kStandardInput among them
    // --watch: reads repeated once the commands are done, each checked to be
    // a read; --every: the time between two rounds of them.
    std::vector<std::string_view> watches;
    std::chrono::nanoseconds every = kDefaultWatchInterval;
    // --vcd: the file the watch is also recorded in (the last one given).
    std::optional<std::string_view> vcd;
    std::string error;                     // for UsageError
};

// The longest --timeout taken (some 31 years).
inline constexpr std::chrono::seconds kLongestTimeout{1'000'000'000};

// The command argument that runs the lines of standard input at its place.
inline constexpr std::string_view kStandardInput = "-";

// Reads the arguments after the program name. Port commands never begin with
// "-" (every command text starts with a hex digit, "+", "<" or ">"), so any
// argument that does is an option, up to a "--" that ends the options; "-"
// alone is standard input, also after "--". Standard input is read only where
// "-" asks for it, or when there is nothing else to do: no command and no
// --cards. So "--cards" alone prints the survey and is done.
// --wait CARD and --wait-data CARD take the next argument as the card, in hex
// by the same rule as the window's card field; --timeout SECONDS takes a
// decimal number of seconds greater than 0, fractions allowed (the last one
// given counts). A card or time that does not convert is a usage error. Waits
// alone are something to do: they do not make standard input read.
// --watch COMMAND takes a read to repeat once the commands are done; a write,
// a command without an operator or a number that does not convert is a usage
// error. --every SECONDS takes a decimal number of seconds that the watch
// takes (IsWatchInterval, on the exact value), and needs a --watch. --vcd
// FILE names the file the watch is recorded in, and needs a --watch too;
// whether it can be written is the run's to find out. Watches, too, are
// something to do.
CliOptions ParseArguments(std::span<const char* const> args);

std::string UsageText();
std::string VersionText();

} // namespace cardbench::cli
