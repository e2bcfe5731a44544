#pragma once

#include <windows.h>

namespace cardbench {

// A panel: button face with a raised 1-pixel bevel and no caption. Controls
// inside it send WM_COMMAND and WM_DRAWITEM to the panel, their parent; the
// panel passes both on to its own parent, the form, which handles them.
// Tab and the arrow keys go through it (WS_EX_CONTROLPARENT).
HWND CreateRaisedPanel(HWND form, int id);

} // namespace cardbench
