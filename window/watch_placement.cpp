#include "watch_placement.h"

#include "keep_on_screen.h"

#include <algorithm>

namespace cardbench {

namespace {

enum class Side { Below, Right, Left, Above };
constexpr Side kSides[] = {Side::Below, Side::Right, Side::Left, Side::Above};

// Against the form's edge: its left edge lined up below and above, its top
// edge lined up at either side.
Rect Beside(const Rect& form, WindowSize size, Side side)
{
    switch (side) {
    case Side::Below:
        return {form.left, form.top + form.height, size.width, size.height};
    case Side::Right:
        return {form.left + form.width, form.top, size.width, size.height};
    case Side::Left:
        return {form.left - size.width, form.top, size.width, size.height};
    case Side::Above:
        return {form.left, form.top - size.height, size.width, size.height};
    }
    return {};
}

} // namespace

bool Overlaps(const Rect& a, const Rect& b)
{
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height
           && b.top < a.top + a.height;
}

bool Contains(const Rect& outer, const Rect& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top
           && inner.left + inner.width <= outer.left + outer.width
           && inner.top + inner.height <= outer.top + outer.height;
}

WindowPlace PlaceWatchWindow(const Rect& form, const Rect& keepClear, std::span<const MonitorArea> monitors,
                             const OuterSizeAtDpi& outerSize, int minHeight)
{
    if (monitors.empty())
        return {Beside(form, outerSize(kBaseDpi), Side::Right), kBaseDpi};
    const auto kept = [&](const MonitorArea& monitor, const Rect& window) {
        return WindowPlace{KeepOnWorkArea(window, monitor.workArea), monitor.dpi};
    };
    for (const MonitorArea& monitor : monitors) {
        const WindowSize size = outerSize(monitor.dpi);
        for (Side side : kSides) {
            const WindowPlace place = kept(monitor, Beside(form, size, side));
            if (Contains(monitor.workArea, place.window) && !Overlaps(place.window, form))
                return place;
        }
    }
    const MonitorArea& home = monitors.front();
    const Rect& area = home.workArea;
    const WindowSize size = outerSize(home.dpi);
    for (Side side : kSides) {
        const WindowPlace place = kept(home, Beside(form, size, side));
        if (Contains(area, place.window) && !Overlaps(place.window, keepClear))
            return place;
    }
    if (minHeight > 0) {
        const int roomBelow = area.top + area.height - (form.top + form.height);
        const int roomAbove = form.top - area.top;
        const int below = std::min(size.height, roomBelow);
        const int above = std::min(size.height, roomAbove);
        const Rect shorter[] = {{form.left, form.top + form.height, size.width, below},
                                {form.left, form.top - above, size.width, above}};
        for (const Rect& window : shorter) {
            if (window.height < minHeight)
                continue;
            const WindowPlace place = kept(home, window);
            if (!Overlaps(place.window, keepClear))
                return place;
        }
    }
    const int roomRight = area.left + area.width - (form.left + form.width);
    const int roomLeft = form.left - area.left;
    return kept(home, Beside(form, size, roomRight >= roomLeft ? Side::Right : Side::Left));
}

Rect PlaceWatchWindow(const Rect& form, const Rect& keepClear, const Rect& watch, const Rect& workArea,
                      int minHeight)
{
    const MonitorArea monitor[] = {{workArea, kBaseDpi}};
    const WindowSize size{watch.width, watch.height};
    return PlaceWatchWindow(form, keepClear, monitor, [size](int) { return size; }, minHeight).window;
}

} // namespace cardbench
