// The start-up benchmark's floor: a Win32 form with cardbench.exe's twelve
// controls (same class, caption, ids, places, sizes and font) and no logic:
// no driver library, no survey, no waits. Whatever cardbench.exe needs
// beyond this to show its form is its own start-up cost.

#include <control_ids.h>

#include <windows.h>

namespace {

namespace ids = cardbench::window_win32;

constexpr int kClientWidth = 739;
constexpr int kClientHeight = 196;
constexpr wchar_t kPanelClass[] = L"MinimalPanel";
constexpr wchar_t kSplitterClass[] = L"MinimalSplitter";

// Created in wWinMain before any control exists, because Control sends it to each new control and
// PanelProc selects it to draw the label.
HFONT g_font;

// A panel: button face with a raised 1-pixel bevel; forwards the owner-drawn
// label's drawing as the form's panels do.
LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // BeginPaint has the background erased with the class brush and marks the area as painted;
    // without the BeginPaint and EndPaint pair Windows would keep sending WM_PAINT. DrawEdge adds
    // only the border.
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT rect;
        GetClientRect(window, &rect);
        DrawEdge(dc, &rect, BDR_RAISEDINNER, BF_RECT);
        EndPaint(window, &paint);
        return 0;
    }
    // Windows sends this to the parent of an owner-drawn control, so the label's request arrives
    // here and not in FormProc.
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        wchar_t text[256];
        GetWindowTextW(item->hwndItem, text, 256);
        RECT rect = item->rcItem;
        // The fill covers whatever was drawn before. The transparent mode then keeps DrawTextW
        // from painting a background of its own behind the letters.
        FillRect(item->hDC, &rect, GetSysColorBrush(COLOR_BTNFACE));
        SetBkMode(item->hDC, TRANSPARENT);
        HGDIOBJ old = SelectObject(item->hDC, g_font);
        DrawTextW(item->hDC, text, -1, &rect, DT_CENTER | DT_NOPREFIX);
        // The device context is only lent for this message, so it goes back with the font it came
        // with.
        SelectObject(item->hDC, old);
        return TRUE;
    }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Closing the form reaches DefWindowProcW, which destroys the window. Only this reply to the
    // destruction puts WM_QUIT in the queue and so ends the loop in wWinMain.
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Creates one visible child window. For a child the menu parameter carries the control id, which
// is what GetDlgItem later looks up. The font has to be sent because a new control starts with the
// system font.
HWND Control(const wchar_t* windowClass, const wchar_t* text, DWORD style, DWORD exStyle,
             int x, int y, int width, int height, HWND parent, int id)
{
    HWND control = CreateWindowExW(exStyle, windowClass, text, WS_CHILD | WS_VISIBLE | style, x, y,
                                   width, height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(g_font), FALSE);
    return control;
}

// Must run before any window is created. The form's class is filled in once and copied, so the
// panel and splitter classes differ from it only in the fields set again below.
void RegisterClasses(HINSTANCE instance)
{
    WNDCLASSW form{};
    form.lpfnWndProc = FormProc;
    form.hInstance = instance;
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    form.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    form.lpszClassName = ids::kFormClass;
    RegisterClassW(&form);

    WNDCLASSW panel = form;
    panel.lpfnWndProc = PanelProc;
    panel.lpszClassName = kPanelClass;
    RegisterClassW(&panel);

    WNDCLASSW splitter = form;
    // The splitter shows the sizing cursor but has no logic for dragging.
    splitter.lpfnWndProc = DefWindowProcW;
    splitter.hCursor = LoadCursorW(nullptr, IDC_SIZEWE);
    splitter.lpszClassName = kSplitterClass;
    RegisterClassW(&splitter);
}

// Left to right: CardList 121, Splitter1 3, Panel2 121, Splitter2 3,
// Panel1 137, ResultMemo the rest.
void CreateControls(HWND form)
{
    const int h = kClientHeight;
    // LBS_NOINTEGRALHEIGHT keeps a list at exactly the height asked for; otherwise it would shrink
    // to a whole number of rows.
    constexpr DWORD kList = WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    Control(L"LISTBOX", L"", kList, WS_EX_CLIENTEDGE, 0, 0, 121, h, form, ids::kCardList);
    Control(kSplitterClass, L"", 0, 0, 121, 0, 3, h, form, ids::kSplitter1);
    // WS_EX_CONTROLPARENT lets the Tab key, handled by IsDialogMessageW, reach the controls inside
    // the panel. WS_CLIPCHILDREN keeps the panel's own painting off them.
    HWND panel2 = Control(kPanelClass, L"", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, 124, 0, 121, h,
                          form, ids::kPanel2);
    // Positions are relative to the panel, and one pixel stays free on each side for its bevel.
    // With h = 196 the list is 173 high and fills rows 1 to 173; the edit below starts at 174 and
    // ends at 194, leaving row 195.
    Control(L"LISTBOX", L"", kList, WS_EX_CLIENTEDGE, 1, 1, 119, h - 2 - 21, panel2, ids::kIOList);
    Control(L"EDIT", L"300<00", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 1, h - 1 - 21, 119, 21,
            panel2, ids::kIOEdit);
    Control(kSplitterClass, L"", 0, 0, 245, 0, 3, h, form, ids::kSplitter2);
    HWND panel1 = Control(kPanelClass, L"", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, 248, 0, 137, h,
                          form, ids::kPanel1);
    Control(L"EDIT", L"0", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 8, 8, 121, 21, panel1,
            ids::kIRQCardEdit);
    Control(L"BUTTON", L"Wait For IRQ", WS_TABSTOP | BS_PUSHBUTTON, 0, 8, 40, 121, 25, panel1,
            ids::kIRQWaitButton);
    Control(L"BUTTON", L"Wait For IRQ Data", WS_TABSTOP | BS_PUSHBUTTON, 0, 8, 72, 121, 25, panel1,
            ids::kIRQWaitDataButton);
    Control(L"STATIC", L"No Waiting", SS_OWNERDRAW, 0, 8, 104, 121, 81, panel1, ids::kWaitLabel);
    HWND memo = Control(L"EDIT", L"",
                        WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                        WS_EX_CLIENTEDGE, 385, 0, kClientWidth - 385, h, form, ids::kResultMemo);
    // Zero does not forbid text here: it sets the limit to the largest an edit control accepts.
    SendMessageW(memo, EM_SETLIMITTEXT, 0, 0);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    // MS Sans Serif 8 points at 96 dpi: 11 pixels high.
    g_font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
    RegisterClasses(instance);
    constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
    RECT outer{0, 0, kClientWidth, kClientHeight};
    // Grows the client rectangle by frame and caption, which makes left and top negative. The
    // outer size is therefore a difference: a frame of 8 pixels on each side would give 747 - (-8)
    // = 755.
    AdjustWindowRectEx(&outer, kStyle, FALSE, 0);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    HWND form = CreateWindowExW(0, ids::kFormClass, ids::kFormCaption, kStyle, x, y, width, height,
                                nullptr, nullptr, instance, nullptr);
    // A failed registration of the form's class ends here too, since the window cannot be created
    // without it.
    if (!form)
        return 1;
    CreateControls(form);
    ShowWindow(form, show);
    SetFocus(GetDlgItem(form, ids::kCardList));
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on an error; comparing with > 0 leaves the loop on
    // both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // A message handled here has already been translated and dispatched, so it must not be
        // dispatched a second time.
        if (IsDialogMessageW(form, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
