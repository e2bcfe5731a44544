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
    std::vector<std::string_view> commands; // in order; kStandardInput among them
    std::string error;                     // for UsageError
};

// The command argument that runs the lines of standard input at its place.
inline constexpr std::string_view kStandardInput = "-";

// Reads the arguments after the program name. Port commands never begin with
// "-" (every command text starts with a hex digit, "+", "<" or ">"), so any
// argument that does is an option, up to a "--" that ends the options; "-"
// alone is standard input, also after "--". Standard input is read only where
// "-" asks for it, or when there is nothing else to do: no command and no
// --cards. So "--cards" alone prints the survey and is done.
CliOptions ParseArguments(std::span<const char* const> args);

std::string UsageText();
std::string VersionText();

} // namespace cardbench::cli
