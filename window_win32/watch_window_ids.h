#pragma once

// The Watch window's class and its controls' ids, for the programs that
// find it from outside (the inspector) as well as for the window itself.

namespace cardbench::window_win32 {

inline constexpr wchar_t kWatchWindowClass[] = L"TWatchWindow";
inline constexpr int kWatchWarning = 201;      // STATIC
inline constexpr int kWatchRows = 202;         // SysListView32, report view
inline constexpr int kWatchIntervalEdit = 203; // EDIT, milliseconds
inline constexpr int kWatchIntervalSpin = 204; // up-down buddy of the edit
inline constexpr int kWatchRecordButton = 205; // BUTTON: Record..., then Stop recording

} // namespace cardbench::window_win32
