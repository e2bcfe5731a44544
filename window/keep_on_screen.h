#pragma once

#include "form_layout.h"

namespace cardbench {

// Where a window goes so that it stays on a monitor: moved (not resized) the
// least that puts it inside the monitor's work area, its top-left corner
// first when it is larger than the area, so that its caption stays
// reachable. window and workArea are in screen coordinates.
Rect KeepOnWorkArea(const Rect& window, const Rect& workArea);

} // namespace cardbench
