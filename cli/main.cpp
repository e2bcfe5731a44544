// cardbench-cli: the port command language for scripts and board bring-up.

#include "cli_options.h"
#include "cli_run.h"
#include "output_buffer.h"
#include "output_probe.h"
#include "standard_io.h"
#include "wait_session.h"
#include "main_loop_signals.h"

#include <shutdown_waits.h>

#include <iostream>
#include <span>

namespace {

using namespace cardbench::cli;

// Prints a help or version text.
int PrintText(std::ostream& out, const OutputBuffer& outBuffer, const std::string& text)
{
    return out << text << std::flush ? 0
                                     : ReportIoError(std::cerr, "writing standard output",
                                                     outBuffer.Error());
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
        return ReportUsageError(std::cerr, options.error);
    case CliOptions::Action::Run:
        break;
    }

    const bool terminal = StandardOutputIsTerminal();
    WaitSession waits(out, std::cerr, terminal);
    // Ctrl-C and SIGTERM end a watch, and the run, normally; before the
    // watch they end the process as always.
    const CliStreams io{out, std::cerr, terminal, ReadStandardInput,
                        [&outBuffer] { return outBuffer.Error(); },
                        [] { CatchStopSignals(MainLoopSignals::Instance().stopRequested); },
                        [&outBuffer] {
                            const int error = StandardOutputGone();
                            if (error != 0)
                                outBuffer.Fail(error);
                            return error != 0;
                        }};
    const int status = RunCli(options, io, waits);
    // Waits still pending stay blocked in the driver and end with the
    // process; none reports any more. The session then closes the channel.
    cardbench::ShutdownWaits();
    return status;
}
