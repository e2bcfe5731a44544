#include "main_form.h"

#include "card_survey.h"
#include "control_ids.h"
#include "error_box.h"
#include "hex.h"
#include "history_list_box.h"
#include "history_watch_menu.h"
#include "keep_on_screen.h"
#include "raised_panel.h"
#include "result_memo.h"
#include "screen_dpi.h"
#include "wait_threads.h"
#include "wide_text.h"
#include "window_class.h"
#include "window_procedure.h"
#include "watch_window.h"

#include <commctrl.h>

#include <chrono>
#include <stdexcept>

namespace cardbench {

namespace {

using namespace window_win32;

constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_CONTROLPARENT;
constexpr UINT_PTR kIOEditSubclass = 1;
constexpr auto kResultsFlushInterval = std::chrono::milliseconds(250);
// Posted by the report pump: run the waits' reports handed over.
constexpr UINT kRunReportsMessage = WM_APP + 1;

void Place(HWND control, const Rect& r)
{
    MoveWindow(control, r.left, r.top, r.width, r.height, TRUE);
}

int WidthOf(HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    return r.right - r.left;
}

Rect RectOf(const RECT& r)
{
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The work area of the monitor nearest to place (the primary one when
// place is on none).
Rect WorkAreaNearest(const RECT& place)
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromRect(&place, MONITOR_DEFAULTTONEAREST), &monitor))
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &monitor.rcWork, 0);
    return RectOf(monitor.rcWork);
}

} // namespace

TMainForm::TMainForm()
{
    RegisterWindowClass({kFormClass, OwnedWindowProcedure<TMainForm, &TMainForm::window_, &TMainForm::HandleMessage>,
                         LoadCursorW(nullptr, IDC_ARROW), true});
    // Made at its size at 96 dpi, centred on the screen, to learn the DPI of
    // the monitor it is on; then sized for that DPI and centred again,
    // before it is shown. From any failure below on, window_ destroys it.
    const auto centre = [](int dpi) {
        const SIZE frame = FrameSize(ScaleForDpi(kClientWidth, dpi), ScaleForDpi(kClientHeight, dpi), kFormStyle,
                                     kFormExStyle, dpi);
        return Rect{(GetSystemMetrics(SM_CXSCREEN) - frame.cx) / 2, (GetSystemMetrics(SM_CYSCREEN) - frame.cy) / 2,
                    frame.cx, frame.cy};
    };
    const Rect first = centre(kBaseDpi);
    CreateWindowExW(kFormExStyle, kFormClass, kFormCaption, kFormStyle, first.left, first.top, first.width,
                    first.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window_.get())
        throw std::runtime_error("Windows cannot create the main window");
    dpi_ = WindowDpi(window_.get());
    columns_ = InitialColumns(dpi_);
    font_.reset(CreateWindowFont(dpi_));
    CreateControls();
    const Rect place = centre(dpi_);
    SetWindowPos(window_.get(), nullptr, place.left, place.top, place.width, place.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ArrangeControls();
    SetMainWindowForErrors(window_.get());

    RunReportingErrors([this] { FormCreate(); });
    lastFocus_ = CardList;

    // Last, as it may fail: from here on the waits report into this window.
    reportPump_ = std::make_unique<ReportPump>([window = window_.get()] {
        if (!PostMessageW(window, kRunReportsMessage, 0, 0))
            throw std::runtime_error("The window's message queue is full");
    });
    ReportHandOver::Open(*this, [pump = reportPump_.get()] { pump->Wake(); });
    reportsOpen_ = true;
}

TMainForm::~TMainForm()
{
    CloseReports();
    window_.Destroy();
    SetMainWindowForErrors(nullptr);
}

// Created in focus order: Tab follows the order of creation.
void TMainForm::CreateControls()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const auto control = [&](HWND parent, int id, DWORD exStyle, const wchar_t* kind, const wchar_t* text,
                             DWORD style) {
        const HWND created = CreateWindowExW(exStyle, kind, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        if (!created)
            throw std::runtime_error("Windows cannot create the window's controls");
        SendMessageW(created, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
        return created;
    };
    constexpr DWORD list = WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    constexpr DWORD edit = WS_TABSTOP | ES_AUTOHSCROLL;
    constexpr DWORD button = WS_TABSTOP | BS_PUSHBUTTON;

    const HWND form = window_.get();
    CardList = control(form, kCardList, WS_EX_CLIENTEDGE, L"LISTBOX", L"", list);
    cardListBar_.resized = CardList;
    cardListBar_.memoWidth = [this] { return WidthOf(ResultMemo); };
    cardListBar_.setWidth = [this](int width) {
        columns_.cardListWidth = width;
        ArrangeControls();
    };
    Splitter1 = CreateSplitterBar(form, kSplitter1, cardListBar_);
    Panel2 = CreateRaisedPanel(form, kPanel2);
    IOList = control(Panel2, kIOList, WS_EX_CLIENTEDGE, L"LISTBOX", L"", list);
    IOEdit = control(Panel2, kIOEdit, WS_EX_CLIENTEDGE, L"EDIT", L"300<00", edit);
    SetWindowSubclass(IOEdit, IOEditProcedure, kIOEditSubclass, reinterpret_cast<DWORD_PTR>(this));
    panel2Bar_.resized = Panel2;
    panel2Bar_.memoWidth = [this] { return WidthOf(ResultMemo); };
    panel2Bar_.setWidth = [this](int width) {
        columns_.panel2Width = width;
        ArrangeControls();
    };
    Splitter2 = CreateSplitterBar(form, kSplitter2, panel2Bar_);
    Panel1 = CreateRaisedPanel(form, kPanel1);
    IRQCardEdit = control(Panel1, kIRQCardEdit, WS_EX_CLIENTEDGE, L"EDIT", L"0", edit);
    IRQWaitButton = control(Panel1, kIRQWaitButton, 0, L"BUTTON", L"Wait For IRQ", button);
    IRQWaitDataButton = control(Panel1, kIRQWaitDataButton, 0, L"BUTTON", L"Wait For IRQ Data", button);
    WaitLabel = control(Panel1, kWaitLabel, 0, L"STATIC", L"No Waiting", SS_OWNERDRAW);
    ResultMemo = control(form, kResultMemo, WS_EX_CLIENTEDGE, L"EDIT", L"",
                         WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL
                             | ES_WANTRETURN);
    if (!Splitter1 || !Panel2 || !Splitter2 || !Panel1)
        throw std::runtime_error("Windows cannot create the window's controls");
    cardListBar_.dpi = panel2Bar_.dpi = dpi_;
    SetItemHeights();
    RaiseTextLimit(ResultMemo);
}

// After the font, which sets a list box's item height from its own.
void TMainForm::SetItemHeights()
{
    for (HWND lines : {CardList, IOList})
        SendMessageW(lines, LB_SETITEMHEIGHT, 0, ScaleForDpi(kItemHeight, dpi_));
}

// Every control in the font for the form's DPI; the old font goes once no
// control uses it.
void TMainForm::ApplyFont()
{
    OwnedFont font(CreateWindowFont(dpi_));
    for (HWND control : {CardList, IOList, IOEdit, IRQCardEdit, IRQWaitButton, IRQWaitDataButton, WaitLabel,
                         ResultMemo})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    font_.swap(font);
    SetItemHeights();
}

// The window moved to a monitor of another scale (or the scale changed):
// Windows suggests the window's new place and size. It is kept on a monitor,
// the font and every size follow the new DPI, and the operator's columns
// keep their share of the form.
void TMainForm::DpiChanged(int dpi, const RECT& suggested)
{
    const int newDpi = ClampDpi(dpi);
    columns_ = RescaleColumns(columns_, dpi_, newDpi);
    dpi_ = newDpi;
    cardListBar_.dpi = panel2Bar_.dpi = dpi_;
    ApplyFont();
    const Rect place = KeepOnWorkArea(RectOf(suggested), WorkAreaNearest(suggested));
    SetWindowPos(window_.get(), nullptr, place.left, place.top, place.width, place.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ArrangeControls(); // also when the size stayed: no WM_SIZE then
    InvalidateRect(window_.get(), nullptr, TRUE);
}

void TMainForm::CloseReports() noexcept
{
    if (reportsOpen_)
        ReportHandOver::Close();
    reportsOpen_ = false;
}

void TMainForm::ArrangeControls()
{
    if (!ResultMemo)
        return; // WM_SIZE while the window is still being made
    RECT client;
    GetClientRect(window_.get(), &client);
    const FormPlacement p = PlaceControls(client.right, client.bottom, columns_, dpi_);
    Place(CardList, p.cardList);
    Place(Splitter1, p.splitter1);
    Place(Panel2, p.panel2);
    Place(IOList, p.ioList);
    Place(IOEdit, p.ioEdit);
    Place(Splitter2, p.splitter2);
    Place(Panel1, p.panel1);
    Place(IRQCardEdit, p.irqCardEdit);
    Place(IRQWaitButton, p.irqWaitButton);
    Place(IRQWaitDataButton, p.irqWaitDataButton);
    Place(WaitLabel, p.waitLabel);
    Place(ResultMemo, p.resultMemo);
}

WatchWindow& TMainForm::OpenWatch()
{
    if (WatchWindow* open = Watch())
        return *open;
    watch_.reset();
    watch_ = std::make_unique<WatchWindow>(window_.get(), Panel2);
    return *watch_;
}

WatchWindow* TMainForm::Watch() const
{
    return watch_ && watch_->Handle() ? watch_.get() : nullptr;
}

void TMainForm::Show(int showCommand)
{
    ShowWindow(window_.get(), showCommand);
    UpdateWindow(window_.get());
    SetFocus(CardList);
}

void TMainForm::FormCreate()
{
    columns_.ioEditDocked = true;
    ArrangeControls();
    SurveyCards([this](std::string_view line) { AppendMemoLine(ResultMemo, line); },
                [this](std::string_view line) {
                    SendMessageW(CardList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(line).c_str()));
                });
}

void TMainForm::IOEditKeyPress(wchar_t& key)
{
    if (key == L'\r') {
        key = L'\0';
        RunIOCommand(TextOf(IOEdit));
    }
}

void TMainForm::IOListDblClick()
{
    HistoryListBox history(IOList);
    RunSelectedHistoryLine(history);
}

void TMainForm::IRQWaitButtonClick()
{
    TWaitThread::StartWait<TWaitThread>(ParseHex(TextOf(IRQCardEdit)), StartThread);
}

void TMainForm::IRQWaitDataButtonClick()
{
    TWaitThread::StartWait<TWaitDataThread>(ParseHex(TextOf(IRQCardEdit)), StartThread);
}

void TMainForm::RunIOCommand(std::string_view text)
{
    HistoryListBox history(IOList);
    cardbench::RunIOCommand(text, history);
}

void TMainForm::AppendResultLine(std::string_view line)
{
    if (runningReports_)
        pendingResults_.emplace_back(line);
    else
        AppendMemoLine(ResultMemo, line);
}

// Reports run in slices; their lines go into ResultMemo when no more are
// queued, or every kResultsFlushInterval while a long run of them goes on,
// so that each costly change of the memo's text carries many lines. A batch
// may open an error box, whose own loop runs further batches: each adds its
// lines after the earlier ones, and the outermost ends the batching.
void TMainForm::RunWaitReports()
{
    const bool outermost = !runningReports_;
    runningReports_ = true;
    bool more = false;
    RunReportingErrors([&] { more = reportPump_->RunReports(); });
    if (outermost)
        runningReports_ = false;
    const auto now = std::chrono::steady_clock::now();
    if (!more || now - lastResultsFlush_ >= kResultsFlushInterval) {
        FlushResults();
        lastResultsFlush_ = now;
    }
}

void TMainForm::FlushResults()
{
    std::vector<std::string> lines;
    lines.swap(pendingResults_);
    AppendMemoLines(ResultMemo, lines);
}

void TMainForm::SetWaitLabelCaption(std::string_view caption)
{
    SetText(WaitLabel, caption);
    InvalidateRect(WaitLabel, nullptr, TRUE);
}

void TMainForm::ReportWaitFailure(std::string_view message)
{
    FlushResults(); // the results so far are in view behind the box
    ShowErrorReport(std::string(message));
}

// Lines break only at the caption's own line breaks, each centred, from the
// top; what does not fit the label is cut off. A centred STATIC would wrap
// words instead.
void TMainForm::DrawWaitLabel(const DRAWITEMSTRUCT& item) const
{
    RECT area = item.rcItem;
    FillRect(item.hDC, &area, GetSysColorBrush(COLOR_BTNFACE));
    std::wstring caption(std::size_t(GetWindowTextLengthW(item.hwndItem)) + 1, L'\0');
    caption.resize(std::size_t(GetWindowTextW(item.hwndItem, caption.data(), int(caption.size()))));
    const HGDIOBJ previousFont = SelectObject(item.hDC, font_.get());
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(item.hDC, caption.c_str(), int(caption.size()), &area, DT_CENTER | DT_TOP | DT_NOPREFIX);
    SelectObject(item.hDC, previousFont);
}

LRESULT TMainForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        ArrangeControls();
        return 0;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (id == kIOList && code == LBN_DBLCLK)
            RunReportingErrors([this] { IOListDblClick(); });
        else if (id == kIRQWaitButton && code == BN_CLICKED)
            RunReportingErrors([this] { IRQWaitButtonClick(); });
        else if (id == kIRQWaitDataButton && code == BN_CLICKED)
            RunReportingErrors([this] { IRQWaitDataButtonClick(); });
        return 0;
    }
    case WM_CONTEXTMENU:
        if (OfferHistoryWatchMenu(window_.get(), IOList, wParam, lParam, [this]() -> WatchWindow& {
                return OpenWatch();
            }))
            return 0;
        break;
    case WM_DRAWITEM:
        if (wParam == kWaitLabel) {
            DrawWaitLabel(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        break;
    case kRunReportsMessage:
        if (reportPump_)
            RunWaitReports();
        return 0;
    case WM_DPICHANGED:
        DpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_ACTIVATE:
        // The focus comes back to the control that had it when the window
        // was left, an error box's OK included.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus && IsChild(window_.get(), focus))
                lastFocus_ = focus;
        }
        break;
    case WM_SETFOCUS:
        if (lastFocus_ && IsWindow(lastFocus_))
            SetFocus(lastFocus_);
        return 0;
    case WM_DESTROY:
        // No report runs into a window that is going.
        CloseReports();
        if (quitOnClose_)
            PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window_.get(), message, wParam, lParam);
}

// Enter runs the command and is swallowed, so the edit does not beep. The
// dialog manager (IsDialogMessage in the message loop) is told that the
// edit wants Enter, or it would take it as the default button's key.
LRESULT CALLBACK TMainForm::IOEditProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                            DWORD_PTR self)
{
    auto* form = reinterpret_cast<TMainForm*>(self);
    switch (message) {
    case WM_GETDLGCODE: {
        const auto* key = reinterpret_cast<const MSG*>(lParam);
        const LRESULT code = DefSubclassProc(edit, message, wParam, lParam);
        if (key && (key->message == WM_KEYDOWN || key->message == WM_CHAR) && key->wParam == VK_RETURN)
            return code | DLGC_WANTALLKEYS;
        return code;
    }
    case WM_CHAR: {
        auto key = static_cast<wchar_t>(wParam);
        RunReportingErrors([&] { form->IOEditKeyPress(key); });
        if (key == L'\0')
            return 0;
        wParam = key;
        break;
    }
    case WM_NCDESTROY:
        RemoveWindowSubclass(edit, IOEditProcedure, kIOEditSubclass);
        break;
    default:
        break;
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

} // namespace cardbench
