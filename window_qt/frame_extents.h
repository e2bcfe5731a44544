#pragma once

#include <QMargins>

#include <optional>

class QWidget;

namespace cardbench {

// Asks the window manager, before the window is first shown, how wide the
// frame it will put around the window is, so that the window can be placed
// by its outer frame from the start. Creates the window's native window.
// Empty where the platform or window manager cannot tell in advance; the
// frame is then known only once the window has been framed.
std::optional<QMargins> FrameExtentsBeforeShow(QWidget* window);

} // namespace cardbench
