/*
 * Clamps the horizontal and vertical axes independently with one helper.
 */
#include "keep_on_screen.h"

#include <algorithm>

namespace cardbench {

namespace {

int KeepInside(int start, int size, int areaStart, int areaSize)
{
    // The max is applied last: start 50 and size 120 in 0 to 100 give -20, then 0.
    return std::max(areaStart, std::min(start, areaStart + areaSize - size));
}

} // namespace

Rect KeepOnWorkArea(const Rect& window, const Rect& workArea)
{
    return {KeepInside(window.left, window.width, workArea.left, workArea.width),
            KeepInside(window.top, window.height, workArea.top, workArea.height), window.width, window.height};
}

} // namespace cardbench
