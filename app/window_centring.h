#pragma once

class QWidget;

namespace cardbench {

// Centres a top-level window's outer frame on its screen. Call it before the
// window is first shown. The frame a window manager puts around the window
// is known only once the window has been framed, so the window starts with
// its client area centred and, as soon as the frame's size is known, moves
// once so that the frame is centred instead.
void CentreFrameOnScreen(QWidget* window);

} // namespace cardbench
