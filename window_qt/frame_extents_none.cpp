#include "frame_extents.h"

// Platforms whose window managers give no frame size in advance.

namespace cardbench {

std::optional<QMargins> FrameExtentsBeforeShow(QWidget*)
{
    return std::nullopt;
}

} // namespace cardbench
