#include "form_layout.h"

#include <gtest/gtest.h>

namespace {

using namespace cardbench;

struct ScaledCase {
    int dpi;
    FormPlacement placed;
};

// At the DPI of the window, with its first client size and columns: every
// size at 96 dpi times dpi / 96, rounded half away from zero (4.5 is 5); the
// panels' bevel stays one pixel.
TEST(FormLayout, TheFirstClientSizePlacesEveryControlAtEachDpi)
{
    const ScaledCase cases[] = {
        {96,
         {{0, 0, 121, 196}, {121, 0, 3, 196}, {124, 0, 121, 196}, {1, 1, 119, 173}, {1, 174, 119, 21},
          {245, 0, 3, 196}, {248, 0, 137, 196}, {8, 8, 121, 21}, {8, 40, 121, 25}, {8, 72, 121, 25},
          {8, 104, 121, 81}, {385, 0, 354, 196}}},
        {120,
         {{0, 0, 151, 245}, {151, 0, 4, 245}, {155, 0, 151, 245}, {1, 1, 149, 217}, {1, 218, 149, 26},
          {306, 0, 4, 245}, {310, 0, 171, 245}, {10, 10, 151, 26}, {10, 50, 151, 31}, {10, 90, 151, 31},
          {10, 130, 151, 101}, {481, 0, 443, 245}}},
        {144,
         {{0, 0, 182, 294}, {182, 0, 5, 294}, {187, 0, 182, 294}, {1, 1, 180, 260}, {1, 261, 180, 32},
          {369, 0, 5, 294}, {374, 0, 206, 294}, {12, 12, 182, 32}, {12, 60, 182, 38}, {12, 108, 182, 38},
          {12, 156, 182, 122}, {580, 0, 529, 294}}},
    };
    for (const ScaledCase& c : cases) {
        SCOPED_TRACE(c.dpi);
        FormColumns columns = InitialColumns(c.dpi);
        columns.ioEditDocked = true;
        const FormPlacement p =
            PlaceControls(ScaleForDpi(kClientWidth, c.dpi), ScaleForDpi(kClientHeight, c.dpi), columns, c.dpi);
        const FormPlacement& e = c.placed;
        EXPECT_EQ(p.cardList, e.cardList);
        EXPECT_EQ(p.splitter1, e.splitter1);
        EXPECT_EQ(p.panel2, e.panel2);
        EXPECT_EQ(p.ioList, e.ioList);
        EXPECT_EQ(p.ioEdit, e.ioEdit);
        EXPECT_EQ(p.splitter2, e.splitter2);
        EXPECT_EQ(p.panel1, e.panel1);
        EXPECT_EQ(p.irqCardEdit, e.irqCardEdit);
        EXPECT_EQ(p.irqWaitButton, e.irqWaitButton);
        EXPECT_EQ(p.irqWaitDataButton, e.irqWaitDataButton);
        EXPECT_EQ(p.waitLabel, e.waitLabel);
        EXPECT_EQ(p.resultMemo, e.resultMemo);
    }
    EXPECT_EQ(ScaleForDpi(kItemHeight, 120), 16);
    EXPECT_EQ(ScaleForDpi(kItemHeight, 144), 20);
}

// A DPI Windows never gives is taken as the nearer end of 96..480: nothing
// is placed at a size of 0 or scaled without bound.
TEST(FormLayout, ADpiOutsideWhatWindowsOffersIsClamped)
{
    const FormColumns columns{121, 121, true};
    for (int bad : {0, -144, 95}) {
        const FormPlacement p = PlaceControls(739, 196, columns, bad);
        EXPECT_EQ(p.splitter1.width, 3) << bad;
        EXPECT_EQ(p.waitLabel, (Rect{8, 104, 121, 81})) << bad;
        EXPECT_EQ(SplitterDragWidth(121, 354, -500, bad), 30) << bad;
    }
    const FormPlacement huge = PlaceControls(4000, 1000, columns, 100000);
    EXPECT_EQ(huge.panel1.width, 685); // 137 at 480 dpi
    EXPECT_EQ(SplitterDragWidth(400, 1000, -500, 100000), 150);
}

// The operator's widths keep their share of the form when the window moves
// to a monitor of another scale, and come back when it moves back.
TEST(FormLayout, ColumnsFollowAChangeOfDpiInProportion)
{
    const FormColumns set{60, 200, true};
    const FormColumns at144 = RescaleColumns(set, 96, 144);
    EXPECT_EQ(at144.cardListWidth, 90);
    EXPECT_EQ(at144.panel2Width, 300);
    EXPECT_TRUE(at144.ioEditDocked);
    const FormColumns back = RescaleColumns(at144, 144, 96);
    EXPECT_EQ(back.cardListWidth, 60);
    EXPECT_EQ(back.panel2Width, 200);
    EXPECT_EQ(RescaleColumns(set, 0, 120).cardListWidth, 75) << "a bad DPI counts as 96";
}

// ResultMemo takes the change of width; every column follows the height.
TEST(FormLayout, ResizingChangesOnlyResultMemosWidthAndEveryHeight)
{
    const FormPlacement p = PlaceControls(900, 300, FormColumns{60, 200, true}, kBaseDpi);
    EXPECT_EQ(p.cardList, (Rect{0, 0, 60, 300}));
    EXPECT_EQ(p.panel2, (Rect{63, 0, 200, 300}));
    EXPECT_EQ(p.ioList, (Rect{1, 1, 198, 277}));
    EXPECT_EQ(p.ioEdit, (Rect{1, 278, 198, 21}));
    EXPECT_EQ(p.panel1, (Rect{266, 0, 137, 300}));
    EXPECT_EQ(p.waitLabel, (Rect{8, 104, 121, 81}));
    EXPECT_EQ(p.resultMemo, (Rect{403, 0, 497, 300}));

    const FormPlacement tiny = PlaceControls(200, 10, FormColumns{}, kBaseDpi);
    EXPECT_EQ(tiny.resultMemo, (Rect{385, 0, 0, 10}));
    EXPECT_EQ(tiny.ioList.height, 8);
}

TEST(FormLayout, BeforeFormCreateIOEditIsNotDockedAndIOListFillsThePanel)
{
    const FormPlacement p = PlaceControls(739, 300, FormColumns{}, kBaseDpi);
    EXPECT_EQ(p.ioList, (Rect{1, 1, 119, 298}));
    EXPECT_EQ(p.ioEdit, (Rect{1, 174, 119, 21}));
}

struct DragCase {
    int dpi, startWidth, memoStartWidth, dx, width;
};

TEST(FormLayout, SplitterDragStopsAt30ScaledForTheControlAndForResultMemo)
{
    const DragCase cases[] = {
        {96, 121, 354, 50, 171},   {96, 121, 354, -60, 61},
        {96, 121, 354, -500, 30},  {96, 121, 354, 900, 445}, // ResultMemo keeps 30
        {96, 20, 354, -5, 20},     {96, 20, 354, 5, 25},     // already narrower: never pushed further
        {96, 121, 10, 5, 121},     {96, 121, 10, -5, 116},   // ResultMemo already narrower
        {120, 151, 443, -500, 38}, {120, 151, 443, 900, 556}, // 37.5 rounds to 38
        {144, 182, 529, -500, 45}, {144, 182, 529, 900, 666},
        {144, 40, 529, -5, 40},    {144, 40, 529, 3, 43},
    };
    for (const DragCase& c : cases)
        EXPECT_EQ(SplitterDragWidth(c.startWidth, c.memoStartWidth, c.dx, c.dpi), c.width)
            << c.dpi << " dpi: " << c.startWidth << " " << c.memoStartWidth << " " << c.dx;
}

} // namespace
