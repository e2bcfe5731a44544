#include "watch_window.h"

#include "dpi_scale.h"
#include "error_box.h"
#include "keep_on_screen.h"
#include "popup_menu.h"
#include "screen_dpi.h"
#include "trace_file_dialog.h"
#include "wide_text.h"
#include "window_class.h"
#include "window_procedure.h"
#include "watch_placement.h"

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace cardbench {

namespace {

using namespace window_win32;

constexpr UINT_PTR kTimer = 1;
constexpr UINT kStopCommand = 1;

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT;

// Sizes in pixels at 96 dpi, scaled to the window's. The list shows 16
// rows (the most a bench usually watches at once) below its titles; where
// the screen has no room for that clear of the operator's work, the window
// opens shorter, down to 4 rows.
constexpr int kWatchClientWidth = 600;
constexpr int kWatchClientHeight = 332;
constexpr int kFewRowsClientHeight = 164;
constexpr int kMargin = 8;
constexpr int kWarningHeight = 30;
constexpr int kControlHeight = 22;
constexpr int kLabelWidth = 80;
constexpr int kEditWidth = 64;
constexpr int kSpinRoom = 24;
constexpr int kButtonWidth = 100;

constexpr wchar_t kRecordCaption[] = L"&Record...";
constexpr wchar_t kStopRecordingCaption[] = L"Stop &recording";

// Each column is as wide as its title or its widest text (a 32-bit read's),
// in the list's own font: a bitmap font's letters do not grow in step with
// the DPI. The last column takes what the others leave of the list's width,
// the vertical scroll bar's room kept, so that no row scrolls sideways.
struct Column {
    WatchColumn column;
    const wchar_t* widest;
};
constexpr Column kColumns[] = {
    {WatchColumn::Read, L"F+FFFF>FFFFFFFF"},
    {WatchColumn::Value, L"FFFFFFFF"},
    {WatchColumn::Bits, L"0000 0000 0000 0000 0000 0000 0000 0000"},
    {WatchColumn::JustChanged, L""},
    {WatchColumn::Changes, L"999999999"}};
static_assert(std::size(kColumns) == kWatchColumnCount);
constexpr int kLastColumn = int(std::size(kColumns)) - 1;
// Room a list view cell keeps around its text, at 96 dpi.
constexpr int kCellPadding = 12;

Rect RectOf(const RECT& r)
{
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

} // namespace

WatchWindow::WatchWindow(HWND form, HWND keepClear)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    RegisterWindowClass({kWatchWindowClass,
                         OwnedWindowProcedure<WatchWindow, &WatchWindow::window_, &WatchWindow::HandleMessage>,
                         LoadCursorW(nullptr, IDC_ARROW)});
    RECT formPlace{}, clear{};
    GetWindowRect(form, &formPlace);
    GetWindowRect(keepClear, &clear);
    const std::vector<MonitorArea> monitors = MonitorAreas(form);
    const auto outerSize = [](int height, int dpi) {
        const SIZE frame =
            FrameSize(ScaleForDpi(kWatchClientWidth, dpi), ScaleForDpi(height, dpi), kStyle, kExStyle, dpi);
        return WindowSize{frame.cx, frame.cy};
    };
    const int homeDpi = monitors.empty() ? kBaseDpi : monitors.front().dpi;
    const WindowPlace place = PlaceWatchWindow(
        RectOf(formPlace), RectOf(clear), monitors, [&](int dpi) { return outerSize(kWatchClientHeight, dpi); },
        outerSize(kFewRowsClientHeight, homeDpi).height);
    dpi_ = place.dpi;
    font_.reset(CreateWindowFont(dpi_));
    // Owned by the form: above it, minimised and destroyed with it. Its
    // controls are made at WM_CREATE; if one cannot be, CreateWindowEx fails
    // and window_ is empty again.
    const Rect& r = place.window;
    CreateWindowExW(kExStyle, kWatchWindowClass, L"Watch", kStyle, r.left, r.top, r.width, r.height, form,
                    nullptr, GetModuleHandleW(nullptr), this);
    if (!window_.get())
        throw std::runtime_error("Windows cannot create the Watch window");
    ArrangeControls();
}

WatchWindow::~WatchWindow()
{
    window_.Destroy();
}

int WatchWindow::Scaled(int size96) const
{
    return ScaleForDpi(size96, dpi_);
}

// Created in focus order: Tab follows the order of creation.
void WatchWindow::CreateControls()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const auto control = [&](int id, DWORD exStyle, const wchar_t* kind, const wchar_t* text, DWORD style) {
        const HWND created = CreateWindowExW(exStyle, kind, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                                             window_.get(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                             instance, nullptr);
        if (!created)
            throw std::runtime_error("Windows cannot create the Watch window's controls");
        SendMessageW(created, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
        return created;
    };
    Warning = control(kWatchWarning, 0, L"STATIC", Widen(WatchWarning()).c_str(), SS_LEFT | SS_NOPREFIX);
    // Owner data: the list view keeps a row count and the selection, and
    // asks the table for each cell (LVN_GETDISPINFO).
    Rows = control(kWatchRows, WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"Watched reads",
                   WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER
                       | LVS_OWNERDATA);
    // The row's sentence, the one a screen reader reads, as its tip.
    ListView_SetExtendedListViewStyle(Rows, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_INFOTIP);
    for (int i = 0; i < int(std::size(kColumns)); ++i) {
        const std::wstring title = Widen(WatchColumnTitle(kColumns[i].column));
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = const_cast<wchar_t*>(title.c_str());
        column.cx = FittingWidth(i);
        column.iSubItem = i;
        ListView_InsertColumn(Rows, i, &column);
    }
    control(0, 0, L"STATIC", L"&Interval (ms):", SS_LEFT | WS_GROUP);
    IntervalEdit = control(kWatchIntervalEdit, WS_EX_CLIENTEDGE, L"EDIT", L"", WS_TABSTOP | ES_NUMBER);
    const HWND spin = control(kWatchIntervalSpin, 0, UPDOWN_CLASSW, L"",
                              UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS);
    SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(IntervalEdit), 0);
    SendMessageW(spin, UDM_SETRANGE32, 0, LPARAM(std::chrono::milliseconds(kLongestWatchInterval).count()));
    SendMessageW(spin, UDM_SETPOS32, 0, LPARAM(kDefaultWatchInterval.count()));
    RecordButton = control(kWatchRecordButton, 0, L"BUTTON", kRecordCaption, WS_TABSTOP | BS_PUSHBUTTON);
    control(0, 0, L"STATIC", L"Delete stops the selected row.", SS_RIGHT | SS_NOPREFIX);
}

void WatchWindow::ArrangeControls()
{
    if (!IntervalEdit)
        return; // WM_SIZE while the window is still being made
    RECT client;
    GetClientRect(window_.get(), &client);
    const int margin = Scaled(kMargin);
    const int width = std::max(0, int(client.right) - 2 * margin);
    const int bottomRow = client.bottom - margin - Scaled(kControlHeight);
    MoveWindow(Warning, margin, margin, width, Scaled(kWarningHeight), TRUE);
    const int rowsTop = margin + Scaled(kWarningHeight) + margin / 2;
    MoveWindow(Rows, margin, rowsTop, width, std::max(0, bottomRow - margin - rowsTop), TRUE);
    const HWND label = GetNextWindow(Rows, GW_HWNDNEXT);
    MoveWindow(label, margin, bottomRow + Scaled(3), Scaled(kLabelWidth), Scaled(kControlHeight), TRUE);
    MoveWindow(IntervalEdit, margin + Scaled(kLabelWidth), bottomRow, Scaled(kEditWidth), Scaled(kControlHeight),
               TRUE);
    const HWND spin = GetDlgItem(window_.get(), kWatchIntervalSpin);
    SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(IntervalEdit), 0); // re-aligns it
    const int buttonLeft = margin + Scaled(kLabelWidth + kEditWidth + kSpinRoom);
    MoveWindow(RecordButton, buttonLeft, bottomRow, Scaled(kButtonWidth), Scaled(kControlHeight), TRUE);
    const HWND hint = GetNextWindow(RecordButton, GW_HWNDNEXT);
    const int hintLeft = buttonLeft + Scaled(kButtonWidth) + margin;
    MoveWindow(hint, hintLeft, bottomRow + Scaled(3), std::max(0, int(client.right) - margin - hintLeft),
               Scaled(kControlHeight), TRUE);
    FitColumns();
}

// The last column ends at the list's right edge, less the vertical scroll
// bar's width whether it shows yet or not: the 16th row brings the bar, and
// the titles must not then scroll sideways.
void WatchWindow::FitColumns()
{
    RECT list{};
    GetClientRect(Rows, &list);
    int width = list.right;
    if (!(GetWindowLongPtrW(Rows, GWL_STYLE) & WS_VSCROLL))
        width -= SystemMetricForDpi(SM_CXVSCROLL, dpi_);
    for (int i = 0; i < kLastColumn; ++i)
        width -= ListView_GetColumnWidth(Rows, i);
    ListView_SetColumnWidth(Rows, kLastColumn, std::max(width, FittingWidth(kLastColumn)));
}

int WatchWindow::FittingWidth(int column) const
{
    const Column& c = kColumns[column];
    const std::wstring title = Widen(WatchColumnTitle(c.column));
    return std::max(ListView_GetStringWidth(Rows, title.c_str()), ListView_GetStringWidth(Rows, c.widest))
           + Scaled(kCellPadding);
}

void WatchWindow::Watch(std::string_view read)
{
    const WatchTable::Added added = table_.Watch(read);
    if (added.added)
        ShowRowCount();
    SelectRow(added.row);
    if (added.added)
        Tick(); // read at once
}

void WatchWindow::StopSelected()
{
    const int row = ListView_GetNextItem(Rows, -1, LVNI_SELECTED);
    if (row < 0)
        return;
    const std::optional<std::size_t> next = table_.Stop(std::size_t(row));
    ShowRowCount();
    SelectRow(next);
    if (table_.RowCount() == 0)
        Schedule(std::nullopt);
}

void WatchWindow::Tick()
{
    const WatchTickResult result = table_.Tick();
    if (result.failure) {
        // The table stopped every watch rather than report the same error
        // at every round.
        ShowRowCount();
        Schedule(std::nullopt);
        ShowRecording(); // the table closed the recording with its rows
        std::rethrow_exception(result.failure);
    }
    for (const WatchRowChange& change : result.changed)
        ListView_RedrawItems(Rows, int(change.row), int(change.row));
    Schedule(result.next);
    if (!result.recordingFailed.empty()) {
        ShowRecording();
        throw std::runtime_error("Recording the watch stopped: " + result.recordingFailed);
    }
}

void WatchWindow::ShowRecording()
{
    SetWindowTextW(RecordButton, table_.Recording() ? kStopRecordingCaption : kRecordCaption);
}

void WatchWindow::RecordClicked()
{
    if (table_.Recording()) {
        std::string why;
        const bool written = table_.StopRecording(why);
        ShowRecording();
        if (!written)
            throw std::runtime_error("The watch's trace is not complete: " + why);
        return;
    }
    const std::optional<std::wstring> path = ChooseTraceFile(window_.get());
    if (!path)
        return;
    std::string why;
    if (!table_.StartRecording(std::filesystem::path(*path), why))
        throw std::runtime_error("Cannot record the watch to " + Narrow(*path) + ": " + why);
    ShowRecording();
}

// One timer at a time, at the delay the table gives, none while nothing is
// watched. Windows' timers go down to USER_TIMER_MINIMUM: at interval 0
// each tick reads a batch of rounds (see WatchTable) and the window's input
// runs between them.
void WatchWindow::Schedule(const std::optional<WatchTable::Clock::duration>& next)
{
    if (!next) {
        KillTimer(window_.get(), kTimer);
        return;
    }
    // Never early: a timer rounds to milliseconds, so the wait is rounded up.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(*next).count();
    SetTimer(window_.get(), kTimer,
             UINT(std::clamp<long long>(milliseconds, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM)), nullptr);
}

// The list view's rows are the table's: a row gone from the middle moves
// those after it up, so every row is drawn again.
void WatchWindow::ShowRowCount()
{
    ListView_SetItemCountEx(Rows, int(table_.RowCount()), LVSICF_NOSCROLL);
    InvalidateRect(Rows, nullptr, TRUE);
    FitColumns(); // a row may have brought or taken the vertical scroll bar
}

void WatchWindow::SelectRow(std::optional<std::size_t> row)
{
    ListView_SetItemState(Rows, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (!row)
        return;
    ListView_SetItemState(Rows, int(*row), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(Rows, int(*row), FALSE);
}

void WatchWindow::CellText(NMLVDISPINFOW& cell) const
{
    LVITEMW& item = cell.item;
    if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0)
        return;
    item.pszText[0] = L'\0';
    if (item.iItem < 0 || std::size_t(item.iItem) >= table_.RowCount() || item.iSubItem < 0
        || item.iSubItem >= kWatchColumnCount)
        return;
    cellText_ = Widen(table_.Cell(std::size_t(item.iItem), kColumns[item.iSubItem].column));
    lstrcpynW(item.pszText, cellText_.c_str(), item.cchTextMax);
}

void WatchWindow::IntervalEdited()
{
    const std::string text = TextOf(IntervalEdit);
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return;
    const int milliseconds = std::stoi(text);
    if (milliseconds > std::chrono::milliseconds(kLongestWatchInterval).count())
        return;
    table_.SetInterval(std::chrono::milliseconds(milliseconds));
    // The next round moves with the interval.
    if (table_.RowCount() > 0)
        RunReportingErrors([this] { Tick(); });
}

void WatchWindow::ShowRowMenu(LPARAM at)
{
    int row = ListView_GetNextItem(Rows, -1, LVNI_SELECTED);
    RECT place{};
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
    const UINT chosen = RunPopupMenu(menu, window_.get(), ContextMenuPoint(at, below));
    DestroyMenu(menu);
    if (chosen == kStopCommand)
        StopSelected();
}

// Moved to a monitor of another scale: lettering, column widths and
// margins follow it, in the place Windows suggests for the new scale, kept
// on a monitor.
void WatchWindow::DpiChanged(int dpi, const RECT& suggested)
{
    const int newDpi = ClampDpi(dpi);
    // The operator's column widths keep their share of the window.
    std::vector<int> widths;
    for (int i = 0; i < kLastColumn; ++i)
        widths.push_back(MulDiv(ListView_GetColumnWidth(Rows, i), newDpi, dpi_));
    dpi_ = newDpi;
    // The controls take the new font before the old one is deleted.
    OwnedFont font(CreateWindowFont(dpi_));
    for (HWND child = GetWindow(window_.get(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    font_ = std::move(font);
    // At least as wide as the new lettering needs.
    for (int i = 0; i < kLastColumn; ++i)
        ListView_SetColumnWidth(Rows, i, std::max(widths[std::size_t(i)], FittingWidth(i)));
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    const Rect wanted = RectOf(suggested);
    const Rect place = GetMonitorInfoW(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST), &monitor)
                           ? KeepOnWorkArea(wanted, RectOf(monitor.rcWork))
                           : wanted;
    SetWindowPos(window_.get(), nullptr, place.left, place.top, place.width, place.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ArrangeControls(); // also when the size stayed: no WM_SIZE then
    InvalidateRect(window_.get(), nullptr, TRUE);
}

LRESULT WatchWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        try {
            CreateControls();
        } catch (...) {
            return -1; // CreateWindowEx fails, and the window goes
        }
        return 0;
    case WM_SIZE:
        ArrangeControls();
        return 0;
    case WM_TIMER:
        if (wParam == kTimer) {
            RunReportingErrors([this] { Tick(); });
            return 0;
        }
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == kWatchIntervalEdit && HIWORD(wParam) == EN_CHANGE)
            IntervalEdited();
        else if (LOWORD(wParam) == kWatchRecordButton && HIWORD(wParam) == BN_CLICKED)
            RunReportingErrors([this] { RecordClicked(); });
        else if (LOWORD(wParam) == IDCANCEL) // Escape, through the dialog manager
            DestroyWindow(window_.get());
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom != UINT_PTR(kWatchRows))
            break;
        if (header->code == LVN_GETDISPINFOW) {
            CellText(*reinterpret_cast<NMLVDISPINFOW*>(lParam));
            return 0;
        }
        if (header->code == LVN_GETINFOTIPW) {
            auto& tip = *reinterpret_cast<NMLVGETINFOTIPW*>(lParam);
            if (tip.iItem >= 0 && std::size_t(tip.iItem) < table_.RowCount() && tip.pszText && tip.cchTextMax > 0)
                lstrcpynW(tip.pszText, Widen(table_.Sentence(std::size_t(tip.iItem))).c_str(), tip.cchTextMax);
            return 0;
        }
        if (header->code == LVN_KEYDOWN && reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey == VK_DELETE)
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
        DestroyWindow(window_.get());
        return 0;
    case WM_DESTROY:
        // Every watch stops with the window.
        KillTimer(window_.get(), kTimer);
        table_.StopAll(); // and closes a recording

        return 0;
    default:
        break;
    }
    return DefWindowProcW(window_.get(), message, wParam, lParam);
}

} // namespace cardbench
