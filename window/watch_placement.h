#pragma once

// Where the Watch window opens beside the main window, as a value: the same
// rule for the Win32 and the Qt window.

#include "form_layout.h"

#include <functional>
#include <span>

namespace cardbench {

// A monitor as a window's placement sees it: where windows may go (the
// screen less the taskbar), in screen coordinates, and the DPI a window on
// it is laid out at.
struct MonitorArea {
    Rect workArea;
    int dpi = kBaseDpi;
};

struct WindowSize {
    int width = 0;
    int height = 0;
};

// A window's outer place, and the DPI of the monitor it is on.
struct WindowPlace {
    Rect window;
    int dpi = kBaseDpi;

    friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

// The Watch window's outer size when it is laid out at a DPI.
using OuterSizeAtDpi = std::function<WindowSize(int dpi)>;

// Where the Watch window opens, so that the operator can go on typing and
// reading answers while its rows change. form is the main window's outer
// place, keepClear its command field and history (screen coordinates
// both); monitors come with the form's first, and the window is sized for
// the DPI of the one it opens on. Each try puts it below, right of, left of
// or above the form, in that order, moved the least that keeps it on a work
// area (KeepOnWorkArea), and the first that holds wins:
//   1. wholly on a work area and clear of the whole form, on any monitor;
//   2. wholly on the form's monitor and clear of keepClear (over the
//      results, say);
//   3. when minHeight is above 0, below or above the form made shorter,
//      down to minHeight (outer pixels), to fit the room there: fewer rows
//      in view, the work still clear;
//   4. beside the form on the side with more room, kept on its monitor.
// With no monitor known, it goes right of the form at 96 dpi.
WindowPlace PlaceWatchWindow(const Rect& form, const Rect& keepClear, std::span<const MonitorArea> monitors,
                             const OuterSizeAtDpi& outerSize, int minHeight = 0);

// The same rule on one work area, for a toolkit that scales for itself (Qt
// lays out in device-independent pixels): watch gives only the size.
Rect PlaceWatchWindow(const Rect& form, const Rect& keepClear, const Rect& watch, const Rect& workArea,
                      int minHeight = 0);

// Whether two rectangles share any pixel (touching edges do not).
bool Overlaps(const Rect& a, const Rect& b);
// Whether inner lies wholly inside outer.
bool Contains(const Rect& outer, const Rect& inner);

} // namespace cardbench
