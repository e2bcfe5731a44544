#pragma once

#include "error_report_content.h"

#include <exception>
#include <string>

#include <windows.h>

namespace cardbench {

// The application title of the running program, from its file name.
std::string ApplicationTitle();

// The window an error box belongs to when no window of the program is active.
void SetMainWindowForErrors(HWND window);

// The program's one report of an error that leaves an event handler: a
// MessageBox with the stop icon and OK, captioned with the application
// title, owned by the active window. Windows disables the owner while the
// box is open and activates it again afterwards; the message loop goes on.
void ShowErrorReport(const std::string& message);

// Runs an event handler so that no exception can unwind into Windows:
// whatever it throws, of any type, is reported, and the event is over.
template <class Handler>
void RunReportingErrors(Handler&& handler)
{
    try {
        handler();
    } catch (...) {
        ShowErrorReport(CurrentExceptionMessage());
    }
}

} // namespace cardbench
