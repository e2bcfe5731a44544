#pragma once

class QWidget;

namespace cardbench {

// Centres a top-level window's outer frame on its screen. Call it before the
// window is first shown. Where the window manager tells the frame's size in
// advance, the window appears in its place at once. Elsewhere the frame is
// known only once the window has been framed: the window starts with its
// client area centred and, as soon as the frame is known, moves once so that
// the frame is centred instead.
void CentreFrameOnScreen(QWidget* window);

} // namespace cardbench
