/*
 * Finds the message box of the form's process, reads its text, identifies its icon and presses OK.
 * The icon is told by comparison: ErrorBoxIcon copies the screen at the icon's place into one
 * Canvas, draws each candidate system icon into another and counts the equal pixels. The box
 * therefore has to be drawn and uncovered when it is called.
 */
#include "error_box.h"

#include "foreign_window.h"
#include "message_box.h"

#include <array>
#include <cstdint>
#include <vector>

namespace {

struct Search {
    DWORD process;
    HWND found = nullptr;
};

BOOL CALLBACK TakeProcessBox(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<Search*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == search->process && message_box::IsMessageBox(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// A 32-bit top-down bitmap of size x size pixels, selected into its own DC.
class Canvas {
public:
    explicit Canvas(int size) : size_(size), dc_(CreateCompatibleDC(nullptr))
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = size;
        // A negative height puts row 0 at the top, so (x, y) is at y * size_ + x; rows of 32-bit
        // pixels have no padding.
        info.bmiHeader.biHeight = -size;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        pixels_ = static_cast<std::uint32_t*>(bits);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~Canvas()
    {
        // A bitmap cannot be deleted while it is selected into a DC, so the DC's first bitmap goes
        // back in before the two are freed.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    // A copy would free the same DC and bitmap twice.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC Dc() const { return dc_; }
    std::uint32_t Pixel(int x, int y) const
    {
        // GDI may batch its drawing, so it is flushed before the bits are read directly. The mask
        // drops the top byte, which holds no colour and could make equal pixels differ.
        GdiFlush();
        return pixels_[y * size_ + x] & 0xFFFFFF;
    }

private:
    int size_;
    HDC dc_;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    std::uint32_t* pixels_ = nullptr;
};

} // namespace

HWND FindErrorBox(HWND form)
{
    Search search{};
    GetWindowThreadProcessId(form, &search.process);
    EnumWindows(TakeProcessBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring ErrorBoxMessage(HWND box)
{
    HWND message = GetDlgItem(box, 0xFFFF);
    return message ? WindowText(message) : std::wstring();
}

std::string ErrorBoxIcon(HWND box)
{
    const HWND icon = message_box::IconControl(box);
    if (!icon)
        return "none";
    const int size = GetSystemMetrics(SM_CXICON);
    RECT place;
    GetWindowRect(icon, &place);

    Canvas screen(size);
    HDC screenDc = GetDC(nullptr);
    BitBlt(screen.Dc(), 0, 0, size, size, screenDc, place.left, place.top, SRCCOPY);
    ReleaseDC(nullptr, screenDc);
    // The icons' corners are transparent: what shows there is the box.
    const std::uint32_t background = screen.Pixel(0, 0);

    struct Candidate {
        const char* name;
        LPCWSTR id;
    };
    const std::array<Candidate, 4> kIcons{{{"stop", IDI_HAND},
                                               {"warning", IDI_EXCLAMATION},
                                               {"information", IDI_ASTERISK},
                                               {"question", IDI_QUESTION}}};
    const char* best = "unknown";
    int bestMatches = 0;
    for (const Candidate& candidate : kIcons) {
        Canvas drawn(size);
        RECT all{0, 0, size, size};
        // A pixel is 0xRRGGBB but a COLORREF keeps red in the low byte, so the channels are taken
        // apart: 0xF0E0D0 becomes RGB(0xF0, 0xE0, 0xD0).
        const COLORREF fill = RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF);
        HBRUSH brush = CreateSolidBrush(fill);
        FillRect(drawn.Dc(), &all, brush);
        DeleteObject(brush);
        DrawIconEx(drawn.Dc(), 0, 0, LoadIconW(nullptr, candidate.id), size, size, 0, nullptr, DI_NORMAL);
        int matches = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                matches += screen.Pixel(x, y) == drawn.Pixel(x, y);
        // Leading is not enough: the return below also asks for 95 % equal pixels, which for a 32
        // x 32 icon is at least 973 of 1024.
        if (matches > bestMatches) {
            bestMatches = matches;
            best = candidate.name;
        }
    }
    // A few pixels may differ where the box's own drawing touches the icon.
    return bestMatches * 100 >= size * size * 95 ? best : "unknown";
}

void PressErrorBoxOk(HWND box)
{
    if (HWND ok = GetDlgItem(box, IDOK))
        PostMessageW(ok, BM_CLICK, 0, 0);
}
