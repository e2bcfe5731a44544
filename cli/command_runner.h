#pragma once

#include <istream>
#include <ostream>
#include <string_view>

namespace cardbench::cli {

// Runs port commands through the driver library: each answer line (or "Error
// in" line) goes to out, each conversion error as its report text to err.
class CommandRunner {
public:
    // flushEachAnswer: for an operator at a terminal, who wants each answer at
    // once; otherwise answers are buffered, so long scripts run fast.
    CommandRunner(std::ostream& out, std::ostream& err, bool flushEachAnswer);

    void PrintCardSurvey();
    void Run(std::string_view command);
    // One command per line until end of input. A line ends at LF; a CR right
    // before it belongs to the line break; nothing else is trimmed.
    void RunLines(std::istream& in);

    bool AnyConversionFailed() const { return failed_; }

private:
    void EndLine();

    std::ostream& out_;
    std::ostream& err_;
    bool flushEachAnswer_;
    bool failed_ = false;
};

} // namespace cardbench::cli
