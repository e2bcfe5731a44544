#pragma once

#include <windows.h>

namespace cardbench {

// Takes and dispatches one message, with Tab and the arrow keys moving the
// focus through the form's controls as in a dialog. False once the loop
// has been told to end (WM_QUIT).
bool DispatchNextMessage(HWND form);

// Runs until the form closes; returns the exit code it posted.
int RunMessageLoop(HWND form);

} // namespace cardbench
