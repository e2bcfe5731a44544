/*
 * Repeats port reads on a timer and shows each one's answer, value, bits and changes in a list. A
 * property on the form leads to its one window, whose object lives on the heap and deletes itself
 * on WM_NCDESTROY. Each timer message runs Tick, which lets watch_ read what is due and then has
 * RefreshRows write the cells that differ. watch_, shown_ and the list's rows match by index, so
 * whatever adds or removes an entry in one must do it in all three.
 */
#include "watch_window.h"

#include "error_box.h"
#include "dpi_scale.h"
#include "popup_menu.h"
#include "screen_dpi.h"
#include "wide_text.h"
#include "window_class.h"

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <stdexcept>

namespace cardbench {

namespace {

using namespace window_win32;

constexpr wchar_t kOwnerProperty[] = L"cardbench.WatchWindow";
constexpr UINT_PTR kTimer = 1;
constexpr UINT kStopCommand = 1;
// Without rounds due (a long interval) the rows are still updated this
// often, so that a change's mark goes off on time.
constexpr UINT kLongestTickMs = 100;

// Sizes in pixels at 96 dpi, scaled to the window's.
constexpr int kClientWidth = 600;
constexpr int kClientHeight = 260;
constexpr int kMargin = 8;
constexpr int kWarningHeight = 30;
constexpr int kControlHeight = 22;
constexpr int kLabelWidth = 80;
constexpr int kEditWidth = 64;

struct Column {
    const wchar_t* title;
    int width; // at 96 dpi
};
// The order is that of the texts RefreshRows builds and of the cells in shown_: a column added
// here needs its text in both.
constexpr Column kColumns[] = {
    {L"Read", 110}, {L"Value", 70}, {L"Bits (most significant first)", 230},
    {L"Just changed", 90}, {L"Changes", 70}};

std::wstring ValueText(const WatchedPort& port)
{
    wchar_t text[16];
    // One hex digit for every four bits, padded with zeros: 0x2F read from a 16-bit port shows as
    // 002F.
    std::swprintf(text, 16, L"%0*X", port.bits / 4, unsigned(port.value));
    return text;
}

// The bits marked as just changed, by number, most significant first.
std::wstring MarkedText(std::uint32_t marked)
{
    // 0x81 gives "7 0"; with no bit marked the text is empty, which blanks the cell once a mark
    // has expired.
    std::wstring text;
    for (int bit = 31; bit >= 0; --bit) {
        if (!((marked >> bit) & 1u))
            continue;
        if (!text.empty())
            text += L' ';
        text += std::to_wstring(bit);
    }
    return text;
}

} // namespace

WatchWindow* WatchWindow::Of(HWND form)
{
    const HWND window = static_cast<HWND>(GetPropW(form, kOwnerProperty));
    // The property may name a window that is already gone; that counts as none.
    if (!window || !IsWindow(window))
        return nullptr;
    return reinterpret_cast<WatchWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The caller does not own the result. Closing the window deletes the object, so the reference must
// not be kept while messages are being dispatched.
WatchWindow& WatchWindow::OpenFor(HWND form)
{
    if (WatchWindow* open = Of(form))
        return *open;
    return *new WatchWindow(form); // deletes itself with its window
}

WatchWindow::WatchWindow(HWND form) : form_(form)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    RegisterWindowClass({kWatchWindowClass, Procedure, LoadCursorW(nullptr, IDC_ARROW)});
    // Needed before the first call of Scaled, which the frame size below depends on.
    dpi_ = WindowDpi(form);

    constexpr DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    constexpr DWORD exStyle = WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT;
    const SIZE frame = FrameSize(Scaled(kClientWidth), Scaled(kClientHeight), style, exStyle, dpi_);
    // The window opens right below the form, with their left edges in line. It has no WS_VISIBLE,
    // so it stays hidden until it is shown.
    RECT formPlace{};
    GetWindowRect(form, &formPlace);
    // Owned by the form: above it, minimised and destroyed with it.
    window_ = CreateWindowExW(exStyle, kWatchWindowClass, L"Watch", style, formPlace.left,
                              formPlace.bottom, frame.cx, frame.cy, form,
                              nullptr, GetModuleHandleW(nullptr), this);
    if (!window_)
        throw std::runtime_error("Windows cannot create the Watch window");
    // Before CreateControls, which gives this font to each control as it is made.
    font_.reset(CreateWindowFont(dpi_));
    try {
        CreateControls();
    } catch (...) {
        // The window goes without taking this half-made object with it.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
        throw;
    }
    // Set only once the controls exist, so that Of cannot hand out a window whose construction
    // failed.
    SetPropW(form, kOwnerProperty, window_);
    ArrangeControls();
    RestartTimer();
}

int WatchWindow::Scaled(int size96) const
{
    return ScaleForDpi(size96, dpi_);
}

// Created in focus order: Tab follows the order of creation.
void WatchWindow::CreateControls()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // Makes one child without a size, since ArrangeControls places them all. A failure throws, and
    // the constructor then destroys the window together with the children made so far.
    const auto control = [&](int id, DWORD exStyle, const wchar_t* kind, const wchar_t* text, DWORD style) {
        const HWND created = CreateWindowExW(exStyle, kind, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                                             window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                             instance, nullptr);
        if (!created)
            throw std::runtime_error("Windows cannot create the Watch window's controls");
        SendMessageW(created, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
        return created;
    };
    Warning = control(kWatchWarning, 0, L"STATIC",
                      L"Every watched read is a real port read, repeated: where reading a port acknowledges "
                      L"an interrupt or takes a byte from a FIFO, each read does it again.",
                      SS_LEFT | SS_NOPREFIX);
    // LVS_SHOWSELALWAYS keeps the selected row marked while the focus is in the interval box, so
    // it stays clear which row is meant.
    Rows = control(kWatchRows, WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"Watched reads",
                   WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER);
    ListView_SetExtendedListViewStyle(Rows, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    for (int i = 0; i < int(std::size(kColumns)); ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        // The structure wants a writable pointer, but inserting a column only reads the title.
        column.pszText = const_cast<wchar_t*>(kColumns[i].title);
        column.cx = Scaled(kColumns[i].width);
        column.iSubItem = i;
        ListView_InsertColumn(Rows, i, &column);
    }
    control(0, 0, L"STATIC", L"&Interval (ms):", SS_LEFT | WS_GROUP);
    IntervalEdit = control(kWatchIntervalEdit, WS_EX_CLIENTEDGE, L"EDIT", L"", WS_TABSTOP | ES_NUMBER);
    const HWND spin = control(kWatchIntervalSpin, 0, UPDOWN_CLASSW, L"",
                              UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS);
    SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(IntervalEdit), 0);
    SendMessageW(spin, UDM_SETRANGE32, 0, LPARAM(std::chrono::milliseconds(kLongestWatchInterval).count()));
    // After the buddy is set, because UDS_SETBUDDYINT writes the number into IntervalEdit. The
    // edit's EN_CHANGE then runs IntervalEdited while the constructor is still at work, so
    // IntervalEdit must already be assigned.
    SendMessageW(spin, UDM_SETPOS32, 0, LPARAM(kDefaultWatchInterval.count()));
    control(0, 0, L"STATIC", L"Delete stops the selected row.", SS_RIGHT | SS_NOPREFIX);
}

void WatchWindow::ArrangeControls()
{
    if (!IntervalEdit)
        return; // WM_SIZE while the window is still being made
    RECT client;
    GetClientRect(window_, &client);
    const int margin = Scaled(kMargin);
    const int width = std::max(0, int(client.right) - 2 * margin);
    // The bottom row hangs from the lower edge and the list takes what is left. With a client
    // height of 260 at 96 dpi, bottomRow is 260 - 8 - 22 = 230, rowsTop is 8 + 30 + 4 = 42 and the
    // list is 230 - 8 - 42 = 180 high. In a very small window the sizes stop at 0.
    const int bottomRow = client.bottom - margin - Scaled(kControlHeight);
    MoveWindow(Warning, margin, margin, width, Scaled(kWarningHeight), TRUE);
    const int rowsTop = margin + Scaled(kWarningHeight) + margin / 2;
    MoveWindow(Rows, margin, rowsTop, width, std::max(0, bottomRow - margin - rowsTop), TRUE);
    const HWND label = GetNextWindow(Rows, GW_HWNDNEXT);
    MoveWindow(label, margin, bottomRow + Scaled(3), Scaled(kLabelWidth), Scaled(kControlHeight), TRUE);
    MoveWindow(IntervalEdit, margin + Scaled(kLabelWidth), bottomRow, Scaled(kEditWidth), Scaled(kControlHeight),
               TRUE);
    const HWND spin = GetDlgItem(window_, kWatchIntervalSpin);
    SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(IntervalEdit), 0); // re-aligns it
    const HWND hint = GetNextWindow(spin, GW_HWNDNEXT);
    const int hintLeft = margin + Scaled(kLabelWidth + kEditWidth + 24);
    MoveWindow(hint, hintLeft, bottomRow + Scaled(3), std::max(0, int(client.right) - margin - hintLeft),
               Scaled(kControlHeight), TRUE);
}

void WatchWindow::Watch(std::string_view read)
{
    const auto& watches = watch_.Watches();
    // A read that is already watched gets no second row; its present one is selected instead.
    const auto already = std::find_if(watches.begin(), watches.end(),
                                      [&](const WatchedPort& port) { return port.command == read; });
    // Taken before Add changes the list that already points into. For a new read this is the old
    // count, which is the index the new entry gets: 2 when two are watched.
    int row = int(already - watches.begin());
    if (already == watches.end()) {
        watch_.Add(read);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        const std::wstring text = Widen(read);
        item.pszText = const_cast<wchar_t*>(text.c_str());
        ListView_InsertItem(Rows, &item);
        // The first column holds the command itself until the first answer replaces it.
        shown_.push_back({text, L"", L"", L"", L""});
    }
    // Index -1 means every row: the old selection is cleared before the new one is set.
    ListView_SetItemState(Rows, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(Rows, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(Rows, row, FALSE);
    // Does not wait for the timer. An error from this round goes to Watch's caller, while one from
    // a timer round is reported in HandleMessage.
    Tick();
}

void WatchWindow::StopSelected()
{
    const int row = ListView_GetNextItem(Rows, -1, LVNI_SELECTED);
    // The row is -1 when nothing is selected.
    if (row < 0 || row >= int(watch_.Watches().size()))
        return;
    watch_.Remove(std::size_t(row));
    shown_.erase(shown_.begin() + row);
    ListView_DeleteItem(Rows, row);
    const int count = ListView_GetItemCount(Rows);
    if (count > 0) {
        // The row that moved up is selected, or the new last one, so Delete can be pressed
        // repeatedly. Of three rows, removing row 2 leaves two and selects min(2, 1) = 1.
        const int next = std::min(row, count - 1);
        ListView_SetItemState(Rows, next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
}

void WatchWindow::Tick()
{
    try {
        watch_.ReadIfDue();
    } catch (...) {
        // A read the driver refused: the watch stops rather than report the
        // same error at every round.
        watch_.Clear();
        shown_.clear();
        ListView_DeleteAllItems(Rows);
        // Thrown on only after everything is emptied: timer messages that arrive while the error
        // is being reported find nothing left to read.
        throw;
    }
    RefreshRows();
}

void WatchWindow::RefreshRows()
{
    // One time for all rows, so that marks are judged at the same moment across the list.
    const auto now = watch_.Now();
    const auto& watches = watch_.Watches();
    for (std::size_t row = 0; row < watches.size() && row < shown_.size(); ++row) {
        const WatchedPort& port = watches[row];
        // Nothing has been read yet: the row keeps its command and its blank cells.
        if (port.reads == 0)
            continue;
        const std::array<std::wstring, 5> texts{Widen(port.answer), ValueText(port), Widen(BitsText(port)),
                                                MarkedText(MarkedBits(port, now)),
                                                std::to_wstring(port.changes)};
        for (int column = 0; column < 5; ++column) {
            // shown_ remembers what the list displays. Ticks come many times a second, and
            // rewriting equal text would repaint cells for nothing.
            if (texts[std::size_t(column)] == shown_[row][std::size_t(column)])
                continue;
            shown_[row][std::size_t(column)] = texts[std::size_t(column)];
            ListView_SetItemText(Rows, int(row), column, const_cast<wchar_t*>(texts[std::size_t(column)].c_str()));
        }
    }
}

void WatchWindow::IntervalEdited()
{
    const std::string text = TextOf(IntervalEdit);
    // Text that is not a usable number, as halfway through typing, leaves the old interval
    // running. ES_NUMBER does not stop pasted letters, hence the digit check; at most five digits,
    // so up to 99999, also keep std::stoi from overflowing.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return;
    const int milliseconds = std::stoi(text);
    if (milliseconds > std::chrono::milliseconds(kLongestWatchInterval).count())
        return;
    watch_.SetInterval(std::chrono::milliseconds(milliseconds));
    RestartTimer();
}

void WatchWindow::RestartTimer()
{
    // The timer only sets how often Tick looks; ReadIfDue decides whether to read. An interval of
    // 0 ticks at USER_TIMER_MINIMUM, 50 ms every 50 ms, and 1000 ms every 100 ms. Setting the same
    // timer id again replaces the running timer.
    const auto interval = std::chrono::duration_cast<std::chrono::milliseconds>(watch_.Interval()).count();
    // Windows' timers go down to USER_TIMER_MINIMUM: the fastest a window
    // can repeat without crowding out its input.
    SetTimer(window_, kTimer, std::clamp(UINT(interval), UINT(USER_TIMER_MINIMUM), kLongestTickMs), nullptr);
}

void WatchWindow::ShowRowMenu(LPARAM at)
{
    int row = ListView_GetNextItem(Rows, -1, LVNI_SELECTED);
    RECT place{};
    // From the keyboard (-1) the menu is for the selected row, from the mouse for the row under
    // the pointer. A click on empty space gives -1, and no menu opens.
    if (at != -1) {
        LVHITTESTINFO hit{};
        hit.pt = {short(LOWORD(at)), short(HIWORD(at))};
        ScreenToClient(Rows, &hit.pt);
        row = ListView_HitTest(Rows, &hit);
    }
    if (row < 0)
        return;
    ListView_SetItemState(Rows, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(Rows, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_GetItemRect(Rows, row, &place, LVIR_LABEL);
    POINT below{place.left, place.bottom};
    ClientToScreen(Rows, &below);
    const HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, kStopCommand, L"&Stop");
    // Timer messages are still handled while the menu is open, and a refused read may empty the
    // list meanwhile. StopSelected therefore looks up the selection afresh instead of being given
    // row.
    const UINT chosen = RunPopupMenu(menu, window_, ContextMenuPoint(at, below));
    DestroyMenu(menu);
    if (chosen == kStopCommand)
        StopSelected();
}
// Moved to a monitor of another scale: lettering, column widths and
// margins follow it, in the place Windows suggests for the new scale.
void WatchWindow::DpiChanged(int dpi, const RECT& suggested)
{
    const int newDpi = ClampDpi(dpi);
    // The operator's column widths keep their share of the window.
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        ListView_SetColumnWidth(Rows, i, MulDiv(ListView_GetColumnWidth(Rows, i), newDpi, dpi_));
    // Changed only after the loop, which needs the old value: going from 96 to 144 dpi, a column
    // 110 pixels wide becomes 165.
    dpi_ = newDpi;
    // The controls take the new font before the old one is deleted.
    OwnedFont font(CreateWindowFont(dpi_));
    // Walks the window's children rather than the stored handles, so the labels without an id get
    // the font too.
    for (HWND child = GetWindow(window_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    font_ = std::move(font);
    SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ArrangeControls(); // also when the size stayed: no WM_SIZE then
    InvalidateRect(window_, nullptr, TRUE);
}

LRESULT CALLBACK WatchWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* self = static_cast<WatchWindow*>(creation->lpCreateParams);
        // Stored here because further messages arrive before CreateWindowExW returns, and their
        // handlers use window_.
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<WatchWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Null before WM_NCCREATE, after WM_NCDESTROY and when the constructor has given up: the
    // messages then go to Windows without touching an object.
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->HandleMessage(message, wParam, lParam);
}

LRESULT WatchWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        ArrangeControls();
        return 0;
    case WM_TIMER:
        if (wParam == kTimer) {
            // Tick rethrows what the driver refuses, and an exception must not pass out of a
            // window procedure into Windows.
            RunReportingErrors([this] { Tick(); });
            return 0;
        }
        break;
    case WM_COMMAND:
        // Sent for typing and for the spin control's arrows alike, since both change the edit's
        // text.
        if (LOWORD(wParam) == kWatchIntervalEdit && HIWORD(wParam) == EN_CHANGE)
            IntervalEdited();
        else if (LOWORD(wParam) == IDCANCEL) // Escape, through the dialog manager
            DestroyWindow(window_);
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == UINT_PTR(kWatchRows) && header->code == LVN_KEYDOWN &&
            reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey == VK_DELETE)
            StopSelected();
        break;
    }
    case WM_DPICHANGED:
        DpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(wParam) == Rows) {
            ShowRowMenu(lParam);
            return 0;
        }
        break;
    case WM_CLOSE:
        // WM_NCDESTROY arrives inside this call and deletes the object, so nothing after it may
        // touch a member. The same holds for Escape above.
        DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        // Every watch stops with the window.
        KillTimer(window_, kTimer);
        watch_.Clear();
        // Removed only while it still names this window, so an entry for another one is left
        // alone.
        if (GetPropW(form_, kOwnerProperty) == window_)
            RemovePropW(form_, kOwnerProperty);
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        // The user data is cleared first, so that no later message reaches the deleted object.
        // Returning here matters too: the call at the end reads window_.
        delete this;
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

} // namespace cardbench
