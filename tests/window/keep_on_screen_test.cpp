#include "keep_on_screen.h"

#include <gtest/gtest.h>

namespace {

using namespace cardbench;

struct KeepCase {
    Rect window, kept;
};

TEST(KeepOnScreen, AWindowIsMovedTheLeastThatPutsItOnTheWorkArea)
{
    const Rect area{0, 0, 1920, 1040}; // a taskbar below
    const KeepCase cases[] = {
        {{100, 100, 1125, 333}, {100, 100, 1125, 333}},       // inside: left alone
        {{-32000, -32000, 1125, 333}, {0, 0, 1125, 333}},     // off every monitor
        {{1800, 1000, 1125, 333}, {795, 707, 1125, 333}},     // over the right and bottom edges
        {{-50, 500, 1125, 333}, {0, 500, 1125, 333}},
        {{300, 300, 2500, 1200}, {0, 0, 2500, 1200}},         // larger: its caption stays reachable
    };
    for (const KeepCase& c : cases)
        EXPECT_EQ(KeepOnWorkArea(c.window, area), c.kept) << c.window.left << "," << c.window.top;
    // A second monitor left of the first.
    EXPECT_EQ(KeepOnWorkArea({-3000, 10, 800, 300}, {-1280, 0, 1280, 1024}), (Rect{-1280, 10, 800, 300}));
}

} // namespace
