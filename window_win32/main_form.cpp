#include "main_form.h"

#include "card_survey.h"
#include "control_ids.h"
#include "error_box.h"
#include "hex.h"
#include "history_list_box.h"
#include "history_watch_menu.h"
#include "raised_panel.h"
#include "result_memo.h"
#include "wait_threads.h"
#include "wide_text.h"
#include "window_class.h"

#include <commctrl.h>

#include <chrono>
#include <stdexcept>

namespace cardbench {

namespace {

using namespace window_win32;

constexpr int kClientWidth = 739;
constexpr int kClientHeight = 196;
constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_CONTROLPARENT;
constexpr int kItemHeight = 13;
constexpr UINT_PTR kIOEditSubclass = 1;
constexpr auto kResultsFlushInterval = std::chrono::milliseconds(250);

// "MS Sans Serif" 8 points, as Windows offers it: 11 pixels high at 96 dpi.
HFONT CreateWindowFont()
{
    const HDC screen = GetDC(nullptr);
    const int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
}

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

} // namespace

TMainForm::TMainForm()
{
    RegisterWindowClass({kFormClass, FormProcedure, LoadCursorW(nullptr, IDC_ARROW), true});
    RECT frame{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, kFormStyle, FALSE, kFormExStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    window_ = CreateWindowExW(kFormExStyle, kFormClass, kFormCaption, kFormStyle,
                              (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                              (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr, nullptr,
                              GetModuleHandleW(nullptr), this);
    if (!window_)
        throw std::runtime_error("Windows cannot create the main window");
    font_ = CreateWindowFont();
    CreateControls();
    ArrangeControls();
    SetMainWindowForErrors(window_);

    RunReportingErrors([this] { FormCreate(); });
    lastFocus_ = CardList;

    // Last, as it may fail: from here on the waits report into this window.
    reportPump_ = std::make_unique<WaitReportPump>(window_);
    try {
        ReportHandOver::Open(*this, [pump = reportPump_.get()] { pump->Wake(); });
        reportsOpen_ = true;
    } catch (...) {
        DestroyWindow(window_);
        DeleteObject(font_);
        throw;
    }
}

TMainForm::~TMainForm()
{
    CloseReports();
    if (IsWindow(window_))
        DestroyWindow(window_);
    SetMainWindowForErrors(nullptr);
    DeleteObject(font_);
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
        SendMessageW(created, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        return created;
    };
    constexpr DWORD list = WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    constexpr DWORD edit = WS_TABSTOP | ES_AUTOHSCROLL;
    constexpr DWORD button = WS_TABSTOP | BS_PUSHBUTTON;

    CardList = control(window_, kCardList, WS_EX_CLIENTEDGE, L"LISTBOX", L"", list);
    cardListBar_ = {CardList, [this] { return WidthOf(ResultMemo); }, [this](int width) {
                        columns_.cardListWidth = width;
                        ArrangeControls();
                    }};
    Splitter1 = CreateSplitterBar(window_, kSplitter1, cardListBar_);
    Panel2 = CreateRaisedPanel(window_, kPanel2);
    IOList = control(Panel2, kIOList, WS_EX_CLIENTEDGE, L"LISTBOX", L"", list);
    IOEdit = control(Panel2, kIOEdit, WS_EX_CLIENTEDGE, L"EDIT", L"300<00", edit);
    SetWindowSubclass(IOEdit, IOEditProcedure, kIOEditSubclass, reinterpret_cast<DWORD_PTR>(this));
    panel2Bar_ = {Panel2, [this] { return WidthOf(ResultMemo); }, [this](int width) {
                      columns_.panel2Width = width;
                      ArrangeControls();
                  }};
    Splitter2 = CreateSplitterBar(window_, kSplitter2, panel2Bar_);
    Panel1 = CreateRaisedPanel(window_, kPanel1);
    IRQCardEdit = control(Panel1, kIRQCardEdit, WS_EX_CLIENTEDGE, L"EDIT", L"0", edit);
    IRQWaitButton = control(Panel1, kIRQWaitButton, 0, L"BUTTON", L"Wait For IRQ", button);
    IRQWaitDataButton = control(Panel1, kIRQWaitDataButton, 0, L"BUTTON", L"Wait For IRQ Data", button);
    WaitLabel = control(Panel1, kWaitLabel, 0, L"STATIC", L"No Waiting", SS_OWNERDRAW);
    ResultMemo = control(window_, kResultMemo, WS_EX_CLIENTEDGE, L"EDIT", L"",
                         WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL
                             | ES_WANTRETURN);
    if (!Splitter1 || !Panel2 || !Splitter2 || !Panel1)
        throw std::runtime_error("Windows cannot create the window's controls");
    // After the font, which sets a list box's item height from its own.
    for (HWND lines : {CardList, IOList})
        SendMessageW(lines, LB_SETITEMHEIGHT, 0, kItemHeight);
    RaiseTextLimit(ResultMemo);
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
    GetClientRect(window_, &client);
    const FormPlacement p = PlaceControls(client.right, client.bottom, columns_);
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

void TMainForm::Show(int showCommand)
{
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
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
    const HGDIOBJ previousFont = SelectObject(item.hDC, font_);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(item.hDC, caption.c_str(), int(caption.size()), &area, DT_CENTER | DT_TOP | DT_NOPREFIX);
    SelectObject(item.hDC, previousFont);
}

LRESULT CALLBACK TMainForm::FormProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* form = static_cast<TMainForm*>(creation->lpCreateParams);
        form->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TMainForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form)
        return DefWindowProcW(window, message, wParam, lParam);
    return form->HandleMessage(message, wParam, lParam);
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
        if (OfferHistoryWatchMenu(window_, IOList, wParam, lParam))
            return 0;
        break;
    case WM_DRAWITEM:
        if (wParam == kWaitLabel) {
            DrawWaitLabel(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        break;
    case WaitReportPump::kMessage:
        if (reportPump_)
            RunWaitReports();
        return 0;
    case WM_ACTIVATE:
        // The focus comes back to the control that had it when the window
        // was left, an error box's OK included.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus && IsChild(window_, focus))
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
    case WM_NCDESTROY:
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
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
