#pragma once

#include <windows.h>

#include <string>

// The program's error report: a message box (dialog class #32770) of the
// form's process.

// The visible message box of the process that owns form; nullptr if none.
HWND FindErrorBox(HWND form);

// The text of the box's message (the static with id 0xFFFF).
std::wstring ErrorBoxMessage(HWND box);

// Which system icon the box shows: "stop", "warning", "information",
// "question", "none" (no icon control) or "unknown". Another process's icon
// handle means nothing here, so the icon is told by its pixels on the
// screen, against each system icon drawn here on the same background; that
// needs a real display (wine's X11 driver, not its null driver).
std::string ErrorBoxIcon(HWND box);

// Presses OK: a posted BM_CLICK on the button with id IDOK, as a sent one
// would wait for whatever the click starts.
void PressErrorBoxOk(HWND box);
