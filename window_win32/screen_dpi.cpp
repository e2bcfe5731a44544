/*
 * Finds a window's DPI from the best source the running Windows offers, and derives frame sizes
 * and a font from a DPI. Optional functions are looked up on first use and the pointer, null
 * included, stays in a static, so a missing one is not searched for again.
 */
#include "screen_dpi.h"

#include "dpi_scale.h"

namespace cardbench {

namespace {

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

constexpr int kEffectiveDpi = 0; // MDT_EFFECTIVE_DPI

// Through a generic function pointer: GCC warns of a direct cast between
// unrelated function types.
template <class Function>
Function Lookup(HMODULE module, const char* name)
{
    if (!module)
        return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

HMODULE User32()
{
    // Takes no reference, so there is nothing to free: this program imports from user32 and has it
    // loaded throughout.
    return GetModuleHandleW(L"user32.dll");
}

int ScreenDpi()
{
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

} // namespace

int WindowDpi(HWND window)
{
    static const auto forWindow = Lookup<GetDpiForWindowFunction>(User32(), "GetDpiForWindow");
    if (forWindow) {
        // GetDpiForWindow answers 0 for an invalid window; the older sources are tried then.
        if (const UINT dpi = forWindow(window))
            return ClampDpi(int(dpi));
    }
    // Windows 8.1: shcore.dll, loaded once and kept.
    static const auto forMonitor = Lookup<GetDpiForMonitorFunction>(LoadLibraryW(L"shcore.dll"), "GetDpiForMonitor");
    UINT x = 0, y = 0;
    if (forMonitor && forMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), kEffectiveDpi, &x, &y) == S_OK
        && y != 0)
        return ClampDpi(int(y));
    return ClampDpi(ScreenDpi());
}

SIZE FrameSize(int width, int height, DWORD style, DWORD exStyle, int dpi)
{
    static const auto forDpi = Lookup<AdjustWindowRectExForDpiFunction>(User32(), "AdjustWindowRectExForDpi");
    RECT frame{0, 0, width, height};
    // The call grows the rectangle outwards from a client area at 0,0, so left and top usually
    // turn negative and the size is the difference of the edges.
    if (!forDpi || !forDpi(&frame, style, FALSE, exStyle, UINT(dpi)))
        AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

HFONT CreateWindowFont(int dpi)
{
    // A negative height asks for the height of the characters without internal leading. At 120
    // dpi, 8 * 120 / 72 = 13.3 gives 13 pixels. The caller owns the font.
    return CreateFontW(-MulDivRounded(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       L"MS Sans Serif");
}

} // namespace cardbench
