// cardbench-cli: the port command language for scripts and board bring-up.

#include "cli_options.h"
#include "command_runner.h"
#include "input_buffer.h"
#include "output_buffer.h"
#include "standard_io.h"

#include <cstring>
#include <iostream>
#include <span>
#include <string_view>

namespace {

using namespace cardbench::cli;

constexpr int kUsageOrIoError = 2;

int ReportIoError(std::string_view what, int error)
{
    std::cerr << "cardbench-cli: error " << what;
    if (error != 0)
        std::cerr << ": " << std::strerror(error);
    std::cerr << '\n';
    return kUsageOrIoError;
}

int ReportOutputError(const OutputBuffer& outBuffer)
{
    return ReportIoError("writing standard output", outBuffer.Error());
}

// Prints a help or version text.
int PrintText(std::ostream& out, const OutputBuffer& outBuffer, const std::string& text)
{
    return out << text << std::flush ? 0 : ReportOutputError(outBuffer);
}

// The survey, then each command in order, the lines of standard input at each
// "-". The first answer that cannot be written or the first failed read of
// standard input ends the run.
int RunCommands(const CliOptions& options, std::ostream& out, const OutputBuffer& outBuffer)
{
    CommandRunner runner(out, std::cerr, StandardOutputIsTerminal());
    InputBuffer inBuffer(ReadStandardInput, &out);
    std::istream in(&inBuffer);

    if (options.cards)
        runner.PrintCardSurvey();
    for (std::string_view command : options.commands) {
        if (runner.OutputFailed())
            break;
        if (command == kStandardInput) {
            runner.RunLines(in);
            if (inBuffer.Error() != 0 && !runner.OutputFailed()) {
                out.flush(); // what was answered before the failed read
                return ReportIoError("reading standard input", inBuffer.Error());
            }
        } else {
            runner.Run(command);
        }
    }

    if (runner.OutputFailed() || !out.flush())
        return ReportOutputError(outBuffer);
    return runner.AnyConversionFailed() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    TreatClosedPipeAsWriteError();
    OutputBuffer outBuffer(WriteStandardOutput);
    std::ostream out(&outBuffer);

    const CliOptions options = ParseArguments(std::span<const char* const>(argv + 1, argc - 1));
    switch (options.action) {
    case CliOptions::Action::Help:
        return PrintText(out, outBuffer, UsageText());
    case CliOptions::Action::Version:
        return PrintText(out, outBuffer, VersionText());
    case CliOptions::Action::UsageError:
        std::cerr << "cardbench-cli: " << options.error << "\n"
                  << "Try 'cardbench-cli --help' for more information.\n";
        return kUsageOrIoError;
    case CliOptions::Action::Run:
        break;
    }
    return RunCommands(options, out, outBuffer);
}
