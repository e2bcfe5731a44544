#pragma once

// The DPI a window is drawn at, and what follows from it, on every Windows
// the program runs on. The per-monitor functions (Windows 8.1 and 10) are
// looked up when the program runs, not imported: where they are missing the
// program still starts, and takes the system's one DPI.

#include "watch_placement.h"

#include <vector>

#include <windows.h>

namespace cardbench {

// The DPI of the monitor window is on (GetDpiForWindow, or GetDpiForMonitor,
// or the screen's LOGPIXELSY), within 96..480.
int WindowDpi(HWND window);

// The DPI of a monitor (GetDpiForMonitor, or the screen's LOGPIXELSY),
// within 96..480.
int MonitorDpi(HMONITOR monitor);

// Every monitor's work area and DPI, the one nearest to window first.
std::vector<MonitorArea> MonitorAreas(HWND window);

// A system metric (a scroll bar's width, say) at dpi, where Windows can
// tell it per DPI (Windows 10); the system's own otherwise.
int SystemMetricForDpi(int index, int dpi);

// The outer size of a window whose client area is width x height at dpi.
SIZE FrameSize(int width, int height, DWORD style, DWORD exStyle, int dpi);

// "MS Sans Serif" 8 points at dpi: 11 pixels high at 96 dpi, 16 at 144.
HFONT CreateWindowFont(int dpi);

} // namespace cardbench
