#pragma once

// The console control handler CatchStopSignals registers on Windows, named
// here so that a test can play Windows' part: no program can send another
// (or itself) the close of its console.

#include <windows.h>

namespace cardbench::cli {

// How long the handler holds a console close, in which the run ends and the
// program exits by itself: a little under the 5 s Windows gives.
inline constexpr DWORD kConsoleCloseGraceMs = 4500;

// Ctrl-C and Ctrl-Break set the stop and return at once. A close of the
// console sets it and returns only after kConsoleCloseGraceMs, unless the
// process has ended by then. Other events are left to the next handler.
BOOL WINAPI OnConsoleControl(DWORD event);

} // namespace cardbench::cli
