#pragma once

// The standard message box as the tests find it: a visible window of the
// dialog class #32770, with its icon in a static control.

#include <windows.h>

#include <string>

namespace message_box {

inline bool IsMessageBox(HWND window)
{
    wchar_t windowClass[16] = {};
    return IsWindowVisible(window) && GetClassNameW(window, windowClass, 16)
           && std::wstring(windowClass) == L"#32770";
}

namespace detail {
inline BOOL CALLBACK TakeIconControl(HWND control, LPARAM found)
{
    if ((GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        *reinterpret_cast<HWND*>(found) = control;
        return FALSE;
    }
    return TRUE;
}
} // namespace detail

// The box's icon control, or null.
inline HWND IconControl(HWND box)
{
    HWND icon = nullptr;
    EnumChildWindows(box, detail::TakeIconControl, reinterpret_cast<LPARAM>(&icon));
    return icon;
}

} // namespace message_box
