#pragma once

// The Watch window: port reads repeated at an interval, one row each in a
// standard list view, with their bits and how often they changed. One per
// main window, which owns it; opened from the command history's context
// menu.

#include "owned_handles.h"
#include "port_watch.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

namespace cardbench {

namespace window_win32 {
inline constexpr wchar_t kWatchWindowClass[] = L"TWatchWindow";
inline constexpr int kWatchWarning = 201;      // STATIC
inline constexpr int kWatchRows = 202;         // SysListView32, report view
inline constexpr int kWatchIntervalEdit = 203; // EDIT, milliseconds
inline constexpr int kWatchIntervalSpin = 204; // up-down buddy of the edit
} // namespace window_win32

class WatchWindow {
public:
    // The form's Watch window, or none.
    static WatchWindow* Of(HWND form);
    // The form's Watch window, made (not yet shown) if it has none. Throws
    // std::runtime_error when Windows cannot make it.
    static WatchWindow& OpenFor(HWND form);

    HWND Handle() const { return window_; }
    HWND Rows = nullptr;
    HWND IntervalEdit = nullptr;
    HWND Warning = nullptr;

    // Watches the read (a row at the end, selected) or selects its row if it
    // is already watched. Throws, adding nothing, if it is not a read.
    void Watch(std::string_view read);
    void StopSelected();
    // Runs a round if one is due and updates the rows' texts that changed.
    void Tick();
    const PortWatch& Watches() const { return watch_; }
    int Dpi() const { return dpi_; }

private:
    explicit WatchWindow(HWND form);
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    void ArrangeControls();
    void DpiChanged(int dpi, const RECT& suggested);
    void IntervalEdited();
    void RestartTimer();
    void RefreshRows();
    void ShowRowMenu(LPARAM at);
    int Scaled(int size96) const;

    HWND window_ = nullptr;
    HWND form_ = nullptr;
    OwnedFont font_; // "MS Sans Serif" 8 points at the window's DPI
    int dpi_ = 96;
    PortWatch watch_;
    // What each row's columns show now, so only changed texts are set.
    std::vector<std::array<std::wstring, 5>> shown_;
};

} // namespace cardbench
