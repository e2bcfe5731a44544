#pragma once

// Drives the Win32 form in the test's own process, as the operator would:
// messages to its controls, its message loop run until something shows.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

namespace form_driver {

// Runs the thread's messages (through the dialog manager of form, as the
// program's loop does) until done() holds; false after the time-out.
bool PumpUntil(HWND form, const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Runs the messages already waiting.
void PumpPending(HWND form);

std::string Text(HWND window);
std::vector<std::string> Lines(HWND listBox);
// A control's place in its parent's client area.
RECT PlaceInParent(HWND control);

// Enter in an edit as the keyboard gives it: a posted key-down that the
// loop translates.
void PressEnter(HWND form, HWND edit);
// A double click on a list line: the line selected, then the notification
// its parent gets.
void DoubleClickLine(HWND list, int row);
// Drags a splitter by dx pixels with the left button.
void Drag(HWND splitter, int dx);

// What an error box showed. Filled by the timer that answers it from inside
// its modal loop.
struct ErrorBox {
    bool seen = false;
    std::string caption;
    std::string text;
    bool stopIcon = false;
    bool ownerDisabled = false;
    HWND owner = nullptr;
};

// Arms a timer that, once a message box of this thread opens, reads it and
// presses OK. Call before the action that opens the box.
void AnswerNextErrorBox(ErrorBox& seen);
// Stops that timer (when no box came).
void StopAnsweringErrorBoxes();

} // namespace form_driver
