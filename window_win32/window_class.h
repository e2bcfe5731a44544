#pragma once

// The window classes this program registers for its own windows.

#include <windows.h>

namespace cardbench {

// The program's icon (its first icon resource) at a system metric's size.
inline HICON ProgramIcon(int sizeMetricX, int sizeMetricY)
{
    constexpr WORD kProgramIconId = 1;
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIconId), IMAGE_ICON,
                                         GetSystemMetrics(sizeMetricX), GetSystemMetrics(sizeMetricY), LR_SHARED));
}

struct WindowClass {
    const wchar_t* name;
    WNDPROC procedure;
    HCURSOR cursor;
    bool programIcon = false;   // in the caption and the taskbar
    bool buttonFace = true;     // painted in the dialog colour, else not at all
};

// True once the class is registered; a later call for it changes nothing.
inline bool RegisterWindowClass(const WindowClass& wanted)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = wanted.procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    if (wanted.programIcon) {
        windowClass.hIcon = ProgramIcon(SM_CXICON, SM_CYICON);
        windowClass.hIconSm = ProgramIcon(SM_CXSMICON, SM_CYSMICON);
    }
    windowClass.hCursor = wanted.cursor;
    if (wanted.buttonFace)
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = wanted.name;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

} // namespace cardbench
