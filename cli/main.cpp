// cardbench-cli: the port command language for scripts and board bring-up.

#include "cli_options.h"
#include "command_runner.h"

#include <iostream>
#include <span>
#include <unistd.h>

namespace {

constexpr int kUsageOrIoError = 2;

} // namespace

int main(int argc, char** argv)
{
    // Stream I/O without stdio synchronisation: buffered in large blocks.
    std::ios::sync_with_stdio(false);
    std::cin.tie(nullptr);

    using cardbench::cli::CliOptions;
    const CliOptions options =
        cardbench::cli::ParseArguments(std::span<const char* const>(argv + 1, argc - 1));
    switch (options.action) {
    case CliOptions::Action::Help:
        std::cout << cardbench::cli::UsageText();
        return std::cout.flush() ? 0 : kUsageOrIoError;
    case CliOptions::Action::Version:
        std::cout << cardbench::cli::VersionText();
        return std::cout.flush() ? 0 : kUsageOrIoError;
    case CliOptions::Action::UsageError:
        std::cerr << "cardbench-cli: " << options.error << "\n"
                  << "Try 'cardbench-cli --help' for more information.\n";
        return kUsageOrIoError;
    case CliOptions::Action::Run:
        break;
    }

    cardbench::cli::CommandRunner runner(std::cout, std::cerr, isatty(STDOUT_FILENO) == 1);
    if (options.cards)
        runner.PrintCardSurvey();
    if (options.commands.empty())
        runner.RunLines(std::cin);
    else
        for (std::string_view command : options.commands)
            runner.Run(command);

    if (!std::cout.flush()) {
        std::cerr << "cardbench-cli: error writing standard output\n";
        return kUsageOrIoError;
    }
    if (std::cin.bad()) {
        std::cerr << "cardbench-cli: error reading standard input\n";
        return kUsageOrIoError;
    }
    return runner.AnyConversionFailed() ? 1 : 0;
}
