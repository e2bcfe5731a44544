/*
 * Checks the integer scaling arithmetic against tables of worked results: the rounded
 * multiply-and-divide, the limits put on a DPI, and the scaling of a length, which must come out
 * right for a DPI below those limits too.
 */
#include "dpi_scale.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using namespace cardbench;

struct MulDivCase {
    int number, numerator, denominator, result;
};

// Windows' MulDiv: a 64-bit product, rounded half away from zero; -1 for a
// zero divisor or a result beyond +-INT_MAX.
TEST(DpiScale, MulDivRoundsHalfAwayFromZeroAsWindowsDoes)
{
    // 1 * 144 / 96 is 1.5 and gives 2, while -1 gives -2, so halves move away from zero on both
    // sides. INT_MIN / 1 counts as overflow, its magnitude being INT_MAX + 1.
    const MulDivCase cases[] = {
        {1, 144, 96, 2},     {-1, 144, 96, -2},   {3, 120, 96, 4},    {121, 120, 96, 151},
        {25, 144, 96, 38},   {5, 1, 2, 3},        {-5, 1, 2, -3},     {5, -1, 2, -3},
        {-5, -1, 2, 3},      {5, 1, -2, -3},      {7, 1, 3, 2},       {8, 1, 3, 3},
        {8, 144, 72, 16},    {7, 1, 0, -1},       {INT_MAX, 2, 1, -1}, {INT_MAX, 1, 1, INT_MAX},
        {INT_MIN, 1, 1, -1}, {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {0, 5, 7, 0},
    };
    for (const MulDivCase& c : cases)
        EXPECT_EQ(MulDivRounded(c.number, c.numerator, c.denominator), c.result)
            << c.number << " * " << c.numerator << " / " << c.denominator;
}

TEST(DpiScale, TheDpiIsKeptWithin96And480)
{
    const int cases[][2] = {{INT_MIN, 96}, {0, 96}, {95, 96}, {96, 96}, {144, 144}, {480, 480}, {481, 480},
                            {INT_MAX, 480}};
    for (const auto& c : cases)
        EXPECT_EQ(ClampDpi(c[0]), c[1]) << c[0];
    // A DPI of 0 counts as 96.
    EXPECT_EQ(ScaleForDpi(13, 0), 13);
    EXPECT_EQ(ScaleForDpi(13, 144), 20);
    EXPECT_EQ(ScaleForDpi(30, 144), 45);
}

} // namespace
