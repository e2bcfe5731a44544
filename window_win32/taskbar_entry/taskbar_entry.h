#pragma once

// Windows labels a window's taskbar button with the window's caption. The
// main window is captioned "MainForm", yet its taskbar entry carries the
// application title, as in the classic Windows tool programs: the button
// belongs to an owner window that bears the title and has no size, so no
// frame of it is ever seen, and the main window, owned by it, has no button
// of its own.
//
// The entry behaves as the program's own button:
//   - minimizing the main window minimizes the owner, which hides the
//     windows it owns; restoring the owner from the taskbar brings them back;
//   - activating the owner (a click on the button, Alt+Tab) passes the
//     activation on to the window that last had it, an error box included;
//   - closing it from the taskbar closes the main window.

#include <string>

#include <windows.h>

namespace cardbench {

class TaskbarEntry {
public:
    // Creates the owner, titled title and carrying the program's icon, and
    // moves window's taskbar button to it. Without an owner (its creation
    // failed) the window keeps a button of its own.
    TaskbarEntry(const std::wstring& title, HWND window);
    // Gives the window back unowned before the owner goes: destroying an
    // owner destroys the windows it owns.
    ~TaskbarEntry();
    TaskbarEntry(const TaskbarEntry&) = delete;
    TaskbarEntry& operator=(const TaskbarEntry&) = delete;

    // The window that carries the taskbar button; null if there is none.
    HWND Handle() const { return owner_; }

private:
    static LRESULT CALLBACK OwnerProcedure(HWND owner, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR id, DWORD_PTR self);
    void Own() const;
    void PassActivationOn() const;

    HWND window_ = nullptr;
    HWND owner_ = nullptr;
};

} // namespace cardbench
