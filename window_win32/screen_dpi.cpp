#include "screen_dpi.h"

#include "dpi_scale.h"

#include <utility>

namespace cardbench {

namespace {

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using GetSystemMetricsForDpiFunction = int(WINAPI*)(int, UINT);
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

Rect RectOf(const RECT& r)
{
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, RECT*, LPARAM areas)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info))
        reinterpret_cast<std::vector<std::pair<HMONITOR, MonitorArea>>*>(areas)->push_back(
            {monitor, {RectOf(info.rcWork), MonitorDpi(monitor)}});
    return TRUE;
}

} // namespace

int MonitorDpi(HMONITOR monitor)
{
    // Windows 8.1: shcore.dll, loaded once and kept.
    static const auto forMonitor = Lookup<GetDpiForMonitorFunction>(LoadLibraryW(L"shcore.dll"), "GetDpiForMonitor");
    UINT x = 0, y = 0;
    if (forMonitor && forMonitor(monitor, kEffectiveDpi, &x, &y) == S_OK && y != 0)
        return ClampDpi(int(y));
    return ClampDpi(ScreenDpi());
}

int WindowDpi(HWND window)
{
    static const auto forWindow = Lookup<GetDpiForWindowFunction>(User32(), "GetDpiForWindow");
    if (forWindow) {
        if (const UINT dpi = forWindow(window))
            return ClampDpi(int(dpi));
    }
    return MonitorDpi(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

std::vector<MonitorArea> MonitorAreas(HWND window)
{
    std::vector<std::pair<HMONITOR, MonitorArea>> found;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&found));
    const HMONITOR nearest = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    std::vector<MonitorArea> areas;
    for (const auto& [monitor, area] : found) {
        if (monitor == nearest)
            areas.insert(areas.begin(), area);
        else
            areas.push_back(area);
    }
    return areas;
}

int SystemMetricForDpi(int index, int dpi)
{
    static const auto forDpi = Lookup<GetSystemMetricsForDpiFunction>(User32(), "GetSystemMetricsForDpi");
    if (forDpi)
        return forDpi(index, UINT(dpi));
    return GetSystemMetrics(index);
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
