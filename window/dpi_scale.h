#pragma once

// Sizes at 96 dots per inch, scaled to a screen's DPI. The window's sizes
// are given in pixels at 96 dpi, Windows' reference resolution; at 120 dpi
// (125 %) or 144 dpi (150 %) each becomes size * dpi / 96 pixels, rounded
// as Windows' own MulDiv rounds, so the Win32 window matches what the
// system computes for its own metrics.

namespace cardbench {

inline constexpr int kBaseDpi = 96;
// What Windows offers: 100 % to 500 %.
inline constexpr int kLowestDpi = 96;
inline constexpr int kHighestDpi = 480;

// number * numerator / denominator with a 64-bit product, rounded half away
// from zero (Windows' MulDiv). -1 when denominator is 0 or the result is
// beyond +-INT_MAX, as MulDiv returns.
int MulDivRounded(int number, int numerator, int denominator);

// A DPI the layout can use: anything outside 96..480 is taken as the nearer
// end, so that a broken value never draws a control at a size of 0.
int ClampDpi(int dpi);

// A size at 96 dpi in pixels at dpi (clamped first).
int ScaleForDpi(int size, int dpi);

} // namespace cardbench
