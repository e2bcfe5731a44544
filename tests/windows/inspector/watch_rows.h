#pragma once

#include <windows.h>

#include <string>
#include <vector>

// cardbench's Watch window read from another process: its list view keeps
// its rows' text in its own process, so each cell is fetched through memory
// lent in that process (LVM_GETITEMTEXTW cannot carry a pointer across).

// The Watch window owned by form, or nullptr.
HWND FindWatchWindow(HWND form);

// The list view of its rows, or nullptr.
HWND WatchRows(HWND watchWindow);

// Each row's cells, left to right; empty if the list cannot be read.
std::vector<std::vector<std::wstring>> ListViewRows(HWND listView, int columns);
