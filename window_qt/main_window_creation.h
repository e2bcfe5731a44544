#pragma once

#include "error_report.h"

#include <string>

namespace cardbench {

// Says on standard error, in one line, that the main window cannot be made
// and why: "cardbench: cannot create the main window: <message>".
void ReportMainWindowFailure(const std::string& message);

// Makes the program's main window with make() and returns it. A window that
// cannot be made ends the program: whatever make() throws is reported by
// ReportMainWindowFailure and the result is empty, so the caller exits with a
// failure status.
template <class Make>
auto CreateMainWindow(Make&& make) -> decltype(make())
{
    try {
        return make();
    } catch (...) {
        ReportMainWindowFailure(CurrentExceptionMessage());
        return {};
    }
}

} // namespace cardbench
