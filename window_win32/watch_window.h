#pragma once

// The Watch window: port reads repeated at an interval, one row each in a
// standard list view, with their bits and how often they changed. The rows
// are the core's watch table (window/watch_table.h): the list view holds no
// text of its own and asks the table for each cell it draws. One per main
// window, which owns the object (and, through Windows, the window: it goes
// with the form); opened from the command history's context menu.

#include "owned_handles.h"
#include "watch_table.h"
#include "watch_window_ids.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <windows.h>

#include <commctrl.h>

namespace cardbench {

class WatchWindow {
public:
    // Makes the window, not yet shown, owned by form, where PlaceWatchWindow
    // puts it: clear of keepClear (the form's history and command field) and
    // laid out at the DPI of the monitor it opens on. Throws
    // std::runtime_error when Windows cannot make it or one of its controls;
    // nothing of it is left then.
    WatchWindow(HWND form, HWND keepClear);
    ~WatchWindow();
    WatchWindow(const WatchWindow&) = delete;
    WatchWindow& operator=(const WatchWindow&) = delete;

    // None once the window has closed (Escape, its close box, or its form
    // going): the object then does nothing until it is freed.
    HWND Handle() const { return window_.get(); }
    HWND Rows = nullptr;
    HWND IntervalEdit = nullptr;
    HWND Warning = nullptr;
    // "Record...": asks for a file and records the watched reads into it
    // through the table (WatchTable::StartRecording), the same trace as
    // cardbench-cli --vcd writes; then "Stop recording" closes it.
    HWND RecordButton = nullptr;

    // Watches the read (a row at the end, selected) or selects its row if it
    // is already watched. Throws, adding nothing, if it is not a read.
    void Watch(std::string_view read);
    void StopSelected();
    // Runs the table's tick: reads what is due, redraws the rows whose
    // texts changed, and sets the timer to the table's delay (none while
    // nothing is watched). Throws the driver's error after a refused read,
    // which stopped every row.
    void Tick();
    const WatchTable& Table() const { return table_; }
    bool Recording() const { return table_.Recording(); }
    int Dpi() const { return dpi_; }

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    void ArrangeControls();
    void FitColumns();
    int FittingWidth(int column) const;
    void DpiChanged(int dpi, const RECT& suggested);
    void IntervalEdited();
    void Schedule(const std::optional<WatchTable::Clock::duration>& next);
    void ShowRowCount();
    void SelectRow(std::optional<std::size_t> row);
    void CellText(NMLVDISPINFOW& cell) const;
    void ShowRowMenu(LPARAM at);
    void RecordClicked();
    void ShowRecording();
    int Scaled(int size96) const;

    OwnedFont font_; // "MS Sans Serif" 8 points at the window's DPI
    int dpi_ = 96;
    WatchTable table_;
    // The text of the cell the list view asked for last: it keeps only the
    // pointer until it asks again.
    mutable std::wstring cellText_;
    // Last: destroyed first, while everything its window procedure reaches
    // is still there.
    OwnedWindow window_;
};

} // namespace cardbench
