#include "watch_placement.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace cardbench;

// The main window's place and, inside it, its command field and history
// (the column between the card list and the wait controls), at 96 and 144
// dpi; the Watch window's size for 16 rows at each.
struct PlaceCase {
    const char* what;
    Rect form, keepClear, watch, workArea;
    Rect placed;
};

TEST(WatchPlacement, OpensClearOfTheCommandFieldAndHistory)
{
    const Rect form96{400, 300, 755, 235};
    const Rect clear96{528, 331, 121, 196};
    const Rect form144{300, 200, 1125, 333};
    const Rect clear144{491, 246, 181, 282};
    const PlaceCase cases[] = {
        {"room below", form96, clear96, {0, 0, 640, 500}, {0, 0, 1920, 1040}, {400, 535, 640, 500}},
        // 1366x768 with a taskbar: below does not fit, and pushed up it
        // would cover the history; to the right it fits.
        {"small screen, room at the right", form96, clear96, {0, 0, 640, 500}, {0, 0, 1366, 728},
         {726, 228, 640, 500}},
        // 144 dpi on 1920x1080: pushed onto the screen below, it would
        // cover the command field; at the right it fits.
        {"144 dpi", form144, clear144, {0, 0, 960, 750}, {0, 0, 1920, 1040}, {960, 200, 960, 750}},
        // The form at the right edge: left of it.
        {"room only at the left", {1100, 300, 755, 235}, {1228, 331, 121, 196}, {0, 0, 640, 500},
         {0, 0, 1920, 728}, {460, 228, 640, 500}},
        // Nowhere clear (a screen about the form's size): beside it, on the
        // wider side, kept on the screen.
        {"no room anywhere", {0, 0, 755, 235}, {128, 31, 121, 196}, {0, 0, 640, 500}, {0, 0, 800, 600},
         {160, 0, 640, 500}},
    };
    for (const PlaceCase& c : cases) {
        const Rect placed = PlaceWatchWindow(c.form, c.keepClear, c.watch, c.workArea);
        EXPECT_EQ(placed, c.placed) << c.what << ": " << placed.left << "," << placed.top;
    }
}

// Where no place of the full size is clear, a shorter window below the
// form, or above it, if it keeps at least minHeight.
TEST(WatchPlacement, MadeShorterBelowOrAboveTheFormBeforeCoveringTheWork)
{
    const Rect form{262, 242, 755, 235};
    const Rect clear{390, 273, 121, 196};
    const Rect watch{0, 0, 860, 560};
    const Rect area{0, 0, 1280, 720};
    struct Case {
        Rect form, clear;
        int minHeight;
        Rect placed;
    } cases[] = {
        {form, clear, 200, {262, 477, 860, 243}},
        // Lower on the screen: too little room below, enough above.
        {{262, 300, 755, 235}, {390, 331, 121, 196}, 250, {262, 0, 860, 300}},
        // Too little room either way, or never shorter: beside, on the wider
        // side, over the work.
        {form, clear, 250, {420, 160, 860, 560}},
        {form, clear, 0, {420, 160, 860, 560}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceWatchWindow(c.form, c.clear, watch, area, c.minHeight), c.placed) << c.minHeight;
}

// A Watch window of 616 x 300 pixels at 96 dpi, scaled with its monitor.
WindowSize WatchSize(int dpi)
{
    return {ScaleForDpi(616, dpi), ScaleForDpi(300, dpi)};
}

struct MonitorsCase {
    const char* what;
    Rect form, keepClear;
    std::vector<MonitorArea> monitors;
    WindowPlace placed;
};

TEST(WatchPlacement, OpensClearOfTheFormOrItsHistoryOnAWorkAreaAtThatMonitorsDpi)
{
    const MonitorArea laptop{{0, 0, 1366, 728}, 96};    // 1366 x 768, taskbar below
    const MonitorArea wide{{0, 0, 1920, 1040}, 96};     // 1920 x 1080
    const MonitorArea wide144{{0, 0, 1920, 1040}, 144}; // the same at 150 %
    const MonitorArea rightOfLaptop{{1366, 0, 1920, 1040}, 144};
    // The form centred as it opens: 747 x 223 at 96 dpi, 1109 x 334 at 144;
    // keepClear is its Panel2 (the history over the command field).
    const Rect form96{309, 252, 747, 223}, history96{437, 275, 121, 196};
    const Rect form144{405, 353, 1109, 334}, history144{600, 384, 182, 294};
    const MonitorsCase cases[] = {
        {"room below the form", {586, 408, 747, 223}, {714, 431, 121, 196}, {wide},
         {{586, 631, 616, 300}, 96}},
        // Below it would reach under the taskbar: over the results instead.
        {"1366 x 768 at 96 dpi", form96, history96, {laptop}, {{750, 252, 616, 300}, 96}},
        {"1920 x 1080 at 144 dpi", form144, history144, {wide144}, {{996, 353, 924, 450}, 144}},
        // Clear of the whole form on the second monitor, laid out for its DPI.
        {"a second monitor at 150 %", form96, history96, {laptop, rightOfLaptop},
         {{1366, 475, 924, 450}, 144}},
        {"room above only", {100, 700, 1500, 223}, {228, 723, 121, 196}, {wide}, {{100, 400, 616, 300}, 96}},
        {"room left only", {1100, 300, 747, 600}, {1228, 323, 121, 573}, {wide}, {{484, 300, 616, 300}, 96}},
        // A maximised form whose history leaves the watch no room: beside it,
        // kept on the screen.
        {"no room anywhere", {0, 0, 800, 600}, {124, 0, 121, 600}, {{{0, 0, 800, 600}, 96}},
         {{184, 0, 616, 300}, 96}},
        {"no monitor known", form96, history96, {}, {{1056, 252, 616, 300}, 96}},
    };
    for (const MonitorsCase& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowPlace place = PlaceWatchWindow(c.form, c.keepClear, c.monitors, WatchSize);
        EXPECT_EQ(place.dpi, c.placed.dpi);
        const Rect& r = place.window;
        EXPECT_EQ(r, c.placed.window) << r.left << "," << r.top << " " << r.width << "x" << r.height;
    }
}

TEST(WatchPlacement, OverlapsMeansASharedPixelAndContainsTheWhole)
{
    const Rect a{0, 0, 10, 10};
    EXPECT_TRUE(Overlaps(a, {9, 9, 5, 5}));
    EXPECT_FALSE(Overlaps(a, {10, 0, 5, 5})) << "edge to edge";
    EXPECT_FALSE(Overlaps(a, {0, 10, 5, 5}));
    EXPECT_TRUE(Overlaps(a, {-5, -5, 30, 30})) << "around it";
    EXPECT_TRUE(Contains(a, a));
    EXPECT_TRUE(Contains(a, {5, 5, 5, 5}));
    EXPECT_FALSE(Contains(a, {5, 5, 6, 5}));
    EXPECT_FALSE(Contains(a, {-1, 5, 5, 5}));
}

} // namespace
