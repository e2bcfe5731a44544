#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <string_view>

namespace cardbench::cli {

// Runs port commands through the driver library: each answer line (or "Error
// in" line) goes to out, each conversion error as its report text to err.
//
// Once out has failed (a full disk, a closed pipe), nothing more runs: the
// answer that could not be written is the last library call made. Each call
// returns false from then on, and the caller ends the run.
class CommandRunner {
public:
    // flushEachAnswer: for an operator at a terminal, who wants each answer at
    // once; otherwise answers are buffered, so long scripts run fast.
    CommandRunner(std::ostream& out, std::ostream& err, bool flushEachAnswer);

    bool PrintCardSurvey();
    bool Run(std::string_view command);
    // One command per line until end of input. A line ends at LF; a CR right
    // before it belongs to the line break; nothing else is trimmed.
    bool RunLines(std::istream& in);

    // Called after each command, answered or not: the run's interrupt waits
    // report there.
    void SetAfterEachCommand(std::function<void()> afterEach) { afterEach_ = std::move(afterEach); }

    bool OutputFailed() const { return !out_; }
    bool AnyConversionFailed() const { return failed_; }

private:
    void WriteLine(std::string_view line);

    std::ostream& out_;
    std::ostream& err_;
    bool flushEachAnswer_;
    bool failed_ = false;
    std::function<void()> afterEach_;
};

} // namespace cardbench::cli
