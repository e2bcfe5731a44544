#include "command_runner.h"

#include <card_survey.h>
#include <conversion_error.h>
#include <error_text.h>
#include <port_command.h>

#include <string>

namespace cardbench::cli {

CommandRunner::CommandRunner(std::ostream& out, std::ostream& err, bool flushEachAnswer)
    : out_(out), err_(err), flushEachAnswer_(flushEachAnswer)
{
}

void CommandRunner::EndLine()
{
    out_.put('\n');
    if (flushEachAnswer_)
        out_.flush();
}

void CommandRunner::PrintCardSurvey()
{
    const auto printLine = [this](std::string_view line) {
        out_ << line;
        EndLine();
    };
    SurveyCards(printLine, printLine);
}

void CommandRunner::Run(std::string_view command)
{
    try {
        out_ << ExecutePortCommand(command);
        EndLine();
    } catch (const ConversionError& error) {
        failed_ = true;
        // Answers so far first, so the two streams interleave correctly when
        // they go to the same place.
        out_.flush();
        err_ << ErrorReportText(error.what()) << '\n';
        err_.flush();
    }
}

void CommandRunner::RunLines(std::istream& in)
{
    std::string line;
    while (std::getline(in, line)) {
        if (!in.eof() && !line.empty() && line.back() == '\r')
            line.pop_back();
        Run(line);
    }
}

} // namespace cardbench::cli
