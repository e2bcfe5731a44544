#include "command_runner.h"

#include <card_survey.h>
#include <conversion_error.h>
#include <error_text.h>
#include <port_command.h>

#include <string>

namespace cardbench::cli {

namespace {

// Leaves the card survey when a line of it cannot be written, before it asks
// the library about the next card.
struct SurveyOutputFailed {};

} // namespace

CommandRunner::CommandRunner(std::ostream& out, std::ostream& err, bool flushEachAnswer)
    : out_(out), err_(err), flushEachAnswer_(flushEachAnswer)
{
}

void CommandRunner::WriteLine(std::string_view line)
{
    out_ << line;
    out_.put('\n');
    if (flushEachAnswer_)
        out_.flush();
}

bool CommandRunner::PrintCardSurvey()
{
    if (OutputFailed())
        return false;
    const auto printLine = [this](std::string_view line) {
        WriteLine(line);
        if (OutputFailed())
            throw SurveyOutputFailed{};
    };
    try {
        SurveyCards(printLine, printLine);
    } catch (const SurveyOutputFailed&) {
        return false;
    }
    return true;
}

bool CommandRunner::Run(std::string_view command)
{
    if (OutputFailed())
        return false;
    try {
        WriteLine(ExecutePortCommand(command));
    } catch (const ConversionError& error) {
        failed_ = true;
        // Answers so far first, so the two streams interleave correctly when
        // they go to the same place.
        if (!out_.flush())
            return false;
        err_ << ErrorReportText(error.what()) << '\n';
        err_.flush();
    }
    if (afterEach_)
        afterEach_();
    return !OutputFailed();
}

bool CommandRunner::RunLines(std::istream& in)
{
    std::string line;
    while (!OutputFailed() && std::getline(in, line)) {
        if (!in.eof() && !line.empty() && line.back() == '\r')
            line.pop_back();
        if (!Run(line))
            return false;
    }
    return !OutputFailed();
}

} // namespace cardbench::cli
