#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cardbench::cli {

// What the command line of cardbench-cli asks for.
struct CliOptions {
    enum class Action { Run, Help, Version, UsageError };

    Action action = Action::Run;
    bool cards = false;                    // --cards: card survey first
    std::vector<std::string_view> commands; // none: read them from standard input
    std::string error;                     // for UsageError
};

// Reads the arguments after the program name. Port commands never begin with
// "-" (every command text starts with a hex digit, "+", "<" or ">"), so any
// argument that does is an option, up to a "--" that ends the options.
CliOptions ParseArguments(std::span<const char* const> args);

std::string UsageText();
std::string VersionText();

} // namespace cardbench::cli
