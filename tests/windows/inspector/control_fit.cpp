#include "control_fit.h"

#include "foreign_window.h"

#include <memory>
#include <type_traits>

namespace {

// A push button draws its caption inside a 2-pixel edge on each side.
constexpr int kButtonEdge = 2;

struct TextSize {
    int width = 0;
    int lineHeight = 0;
};

struct DeleteFont {
    void operator()(HFONT font) const { DeleteObject(font); }
};

std::string Number(long n)
{
    return std::to_string(n);
}

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);

// The DPI the form is drawn at, as Windows tells it to any process; the
// screen's where Windows predates per-monitor DPI.
int DpiOf(HWND form)
{
    const auto forWindow = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (forWindow) {
        if (const UINT dpi = forWindow(form))
            return int(dpi);
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

} // namespace

std::string ClientReport(HWND form)
{
    RECT client{};
    GetClientRect(form, &client);
    return "client " + Number(client.right) + " " + Number(client.bottom);
}

std::string FitReport(const std::string& name, HWND control)
{
    DWORD_PTR handle = 0;
    SendMessageTimeoutW(control, WM_GETFONT, 0, 0, SMTO_ABORTIFHUNG, 5000, &handle);
    // A font handle is the program's own: wine neither hands it to another
    // process nor describes it there. The font is then the one the program
    // makes, "MS Sans Serif" 8 points at the DPI its form is drawn at.
    LOGFONTW described{};
    std::string source = "read";
    if (!handle || GetObjectW(reinterpret_cast<HFONT>(handle), sizeof described, &described) != sizeof described) {
        described = LOGFONTW{};
        described.lfHeight = -MulDiv(8, DpiOf(GetAncestor(control, GA_ROOT)), 72);
        described.lfWeight = FW_NORMAL;
        described.lfCharSet = DEFAULT_CHARSET;
        lstrcpyW(described.lfFaceName, L"MS Sans Serif");
        source = "made";
    }
    const std::unique_ptr<std::remove_pointer_t<HFONT>, DeleteFont> font(CreateFontIndirectW(&described));
    const HDC dc = GetDC(control);
    const HGDIOBJ old = SelectObject(dc, font.get());
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const std::wstring text = WindowText(control);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(control, dc);

    wchar_t kind[32] = {};
    GetClassNameW(control, kind, 32);
    if (_wcsicmp(kind, L"ListBox") == 0) {
        DWORD_PTR item = 0;
        SendMessageTimeoutW(control, LB_GETITEMHEIGHT, 0, 0, SMTO_ABORTIFHUNG, 5000, &item);
        return "fit " + name + " font " + source + " " + Number(described.lfHeight) + " item " + Number(long(item))
               + " line " + Number(metrics.tmHeight)
               + (long(item) >= metrics.tmHeight ? " ok" : " overlap");
    }
    RECT client{};
    GetClientRect(control, &client);
    const long roomWidth = client.right - 2 * kButtonEdge;
    const long roomHeight = client.bottom - 2 * kButtonEdge;
    const bool fits = extent.cx <= roomWidth && metrics.tmHeight <= roomHeight;
    return "fit " + name + " font " + source + " " + Number(described.lfHeight) + " text " + Number(extent.cx) + " x " + Number(metrics.tmHeight) + " in "
           + Number(roomWidth) + " x " + Number(roomHeight) + (fits ? " ok" : " cut");
}
