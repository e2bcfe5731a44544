#include "form_layout.h"

#include <gtest/gtest.h>

namespace {

using namespace cardbench;

TEST(FormLayout, TheFirstClientSizePlacesEveryControl)
{
    const FormPlacement p = PlaceControls(739, 196, FormColumns{121, 121, true});
    EXPECT_EQ(p.cardList, (Rect{0, 0, 121, 196}));
    EXPECT_EQ(p.splitter1, (Rect{121, 0, 3, 196}));
    EXPECT_EQ(p.panel2, (Rect{124, 0, 121, 196}));
    EXPECT_EQ(p.ioList, (Rect{1, 1, 119, 173}));
    EXPECT_EQ(p.ioEdit, (Rect{1, 174, 119, 21}));
    EXPECT_EQ(p.splitter2, (Rect{245, 0, 3, 196}));
    EXPECT_EQ(p.panel1, (Rect{248, 0, 137, 196}));
    EXPECT_EQ(p.irqCardEdit, (Rect{8, 8, 121, 21}));
    EXPECT_EQ(p.irqWaitButton, (Rect{8, 40, 121, 25}));
    EXPECT_EQ(p.irqWaitDataButton, (Rect{8, 72, 121, 25}));
    EXPECT_EQ(p.waitLabel, (Rect{8, 104, 121, 81}));
    EXPECT_EQ(p.resultMemo, (Rect{385, 0, 354, 196}));
}

// ResultMemo takes the change of width; every column follows the height.
TEST(FormLayout, ResizingChangesOnlyResultMemosWidthAndEveryHeight)
{
    const FormPlacement p = PlaceControls(900, 300, FormColumns{60, 200, true});
    EXPECT_EQ(p.cardList, (Rect{0, 0, 60, 300}));
    EXPECT_EQ(p.panel2, (Rect{63, 0, 200, 300}));
    EXPECT_EQ(p.ioList, (Rect{1, 1, 198, 277}));
    EXPECT_EQ(p.ioEdit, (Rect{1, 278, 198, 21}));
    EXPECT_EQ(p.panel1, (Rect{266, 0, 137, 300}));
    EXPECT_EQ(p.waitLabel, (Rect{8, 104, 121, 81}));
    EXPECT_EQ(p.resultMemo, (Rect{403, 0, 497, 300}));

    const FormPlacement tiny = PlaceControls(200, 10, FormColumns{});
    EXPECT_EQ(tiny.resultMemo, (Rect{385, 0, 0, 10}));
    EXPECT_EQ(tiny.ioList.height, 8);
}

TEST(FormLayout, BeforeFormCreateIOEditIsNotDockedAndIOListFillsThePanel)
{
    const FormPlacement p = PlaceControls(739, 300, FormColumns{});
    EXPECT_EQ(p.ioList, (Rect{1, 1, 119, 298}));
    EXPECT_EQ(p.ioEdit, (Rect{1, 174, 119, 21}));
}

struct DragCase {
    int startWidth, memoStartWidth, dx, width;
};

TEST(FormLayout, SplitterDragStopsAt30ForTheControlAndForResultMemo)
{
    const DragCase cases[] = {
        {121, 354, 50, 171},   {121, 354, -60, 61},
        {121, 354, -500, 30},  {121, 354, 900, 445}, // ResultMemo keeps 30
        {20, 354, -5, 20},     {20, 354, 5, 25},     // already narrower: never pushed further
        {121, 10, 5, 121},     {121, 10, -5, 116},   // ResultMemo already narrower
    };
    for (const DragCase& c : cases)
        EXPECT_EQ(SplitterDragWidth(c.startWidth, c.memoStartWidth, c.dx), c.width)
            << c.startWidth << " " << c.memoStartWidth << " " << c.dx;
}

} // namespace
