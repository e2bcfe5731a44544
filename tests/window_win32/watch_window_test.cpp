// The Win32 Watch window in the test's process against the scripted fake
// driver: the history's context menu that opens it, its rows as the list
// view holds them, stopping a row, the interval, and closing it.

#include "form_driver.h"
#include "lorvan_fake.h"

#include "history_list_box.h"
#include "main_form.h"
#include "popup_menu.h"
#include "screen_dpi.h"
#include "trace_file_dialog.h"
#include "watch_placement.h"
#include "watch_window.h"
#include "wide_text.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace cardbench;
using namespace form_driver;
using Lines_ = std::vector<std::string>;

// A context menu as the test sees it: its items, and which one to choose.
struct MenuSeen {
    bool shown = false;
    Lines_ items;
};

class WatchWindowTest : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }

    void TearDown() override
    {
        SetPopupMenuRunner({});
        SetTraceFileChooser({});
        StopAnsweringErrorBoxes();
        form.reset();
    }

    TMainForm& ShownWithHistory(std::initializer_list<const wchar_t*> commands)
    {
        form.reset(); // one window at a time takes the waits' reports
        form = std::make_unique<TMainForm>();
        form->Show(SW_SHOWNORMAL);
        PumpPending(Form());
        for (const wchar_t* command : commands) {
            SetWindowTextW(form->IOEdit, command);
            PressEnter(Form(), form->IOEdit);
        }
        fake::ClearCalls();
        return *form;
    }

    HWND Form() const { return form->Handle(); }

    // The next context menu is recorded, and the item named choose chosen.
    MenuSeen& AnswerMenu(const std::string& choose)
    {
        menu_ = {};
        SetPopupMenuRunner([this, choose](HMENU menu, HWND, POINT) -> UINT {
            menu_.shown = true;
            UINT chosen = 0;
            for (int i = 0; i < GetMenuItemCount(menu); ++i) {
                wchar_t text[64]{};
                GetMenuStringW(menu, UINT(i), text, 64, MF_BYPOSITION);
                menu_.items.push_back(Narrow(text));
                if (menu_.items.back() == choose)
                    chosen = GetMenuItemID(menu, i);
            }
            return chosen;
        });
        return menu_;
    }

    // The history's context menu on a line: by the mouse at the line, or by
    // the keyboard (the context-menu key or Shift+F10) with the line selected.
    void AskHistoryMenu(int row, bool keyboard)
    {
        LPARAM at = -1;
        if (keyboard) {
            SendMessageW(form->IOList, LB_SETCURSEL, WPARAM(row), 0);
        } else {
            RECT item{};
            SendMessageW(form->IOList, LB_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&item));
            POINT centre{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
            ClientToScreen(form->IOList, &centre);
            at = MAKELPARAM(centre.x, centre.y);
        }
        // As Windows sends it to the control, which hands it to its parents.
        SendMessageW(form->IOList, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(form->IOList), at);
    }

    WatchWindow* Watching(std::initializer_list<int> rows)
    {
        for (int row : rows) {
            AnswerMenu("&Watch");
            AskHistoryMenu(row, false);
        }
        return form->Watch();
    }

    std::unique_ptr<TMainForm> form;
    MenuSeen menu_;
};

std::string Cell(HWND rows, int row, int column)
{
    wchar_t text[128]{};
    ListView_GetItemText(rows, row, column, text, 128);
    return Narrow(text);
}

int ReadCalls(const char* call)
{
    const auto calls = fake::Calls();
    return int(std::count(calls.begin(), calls.end(), call));
}

void SetInterval(WatchWindow& watch, const wchar_t* milliseconds)
{
    SetWindowTextW(watch.IntervalEdit, milliseconds);
}

Rect ScreenRect(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// Windows refuses to make windows of one class: a CBT hook's answer.
const wchar_t* refusedClass = nullptr;

LRESULT CALLBACK RefuseClass(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        const CREATESTRUCTW& made = *reinterpret_cast<const CBT_CREATEWNDW*>(lParam)->lpcs;
        if (!IS_INTRESOURCE(made.lpszClass) && lstrcmpiW(made.lpszClass, refusedClass) == 0)
            return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL CALLBACK CountWatchWindow(HWND window, LPARAM count)
{
    wchar_t kind[64]{};
    GetClassNameW(window, kind, 64);
    if (lstrcmpW(kind, window_win32::kWatchWindowClass) == 0)
        ++*reinterpret_cast<int*>(count);
    return TRUE;
}

std::string FileText(const std::wstring& path)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// What a trace wrote to one wire ("p300 [0]"), in order: "0101".
std::string WireValues(const std::string& trace, const std::string& wire)
{
    std::istringstream lines(trace);
    std::string line, code, values;
    bool defined = false;
    while (std::getline(lines, line)) {
        if (!defined) {
            const std::string declared = " " + wire + " $end";
            if (line.rfind("$var wire 1 ", 0) == 0 && line.size() > declared.size()
                && line.compare(line.size() - declared.size(), declared.size(), declared) == 0)
                code = line.substr(12, line.size() - 12 - declared.size());
            defined = line == "$enddefinitions $end";
        } else if (!code.empty() && line.size() == code.size() + 1 && line.compare(1, code.size(), code) == 0) {
            values += line[0];
        }
    }
    return values;
}

std::wstring TempFile(const wchar_t* name)
{
    wchar_t folder[MAX_PATH]{};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

int WatchWindowsOfThisThread()
{
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), CountWatchWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

TEST_F(WatchWindowTest, HistoryMenuOffersWatchOnlyForReads)
{
    struct Case {
        int row;
        bool offered;
    };
    // History: a byte read, a write, an error line, a 32-bit read.
    for (bool keyboard : {false, true}) {
        for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, false}, Case{3, true}}) {
            SCOPED_TRACE((keyboard ? "keyboard, row " : "mouse, row ") + std::to_string(c.row));
            fake::SetReadValue(0x5A);
            ShownWithHistory({L"300>00", L"300<01", L"300", L"1+10>00000"});
            const MenuSeen& seen = AnswerMenu("&Watch");
            AskHistoryMenu(c.row, keyboard);
            EXPECT_EQ(seen.shown, c.offered);
            if (c.offered) {
                EXPECT_EQ(seen.items, Lines_{"&Watch"});
            }
            WatchWindow* watch = form->Watch();
            ASSERT_EQ(watch != nullptr, c.offered);
            if (!watch)
                continue;
            EXPECT_TRUE(IsWindowVisible(watch->Handle()));
            EXPECT_EQ(GetWindow(watch->Handle(), GW_OWNER), Form());
            EXPECT_EQ(Text(watch->Handle()), "Watch");
            ASSERT_EQ(ListView_GetItemCount(watch->Rows), 1);
            EXPECT_EQ(Cell(watch->Rows, 0, 0), Lines(form->IOList)[std::size_t(c.row)]);
        }
    }
}

TEST_F(WatchWindowTest, RowsShowEachReadsValueBitsAndChanges)
{
    fake::SetReadValue(0x5B);
    ShownWithHistory({L"0+4>00", L"2F8>0000"});
    WatchWindow* watch = Watching({0, 1, 0});
    ASSERT_TRUE(watch);
    ASSERT_EQ(ListView_GetItemCount(watch->Rows), 2) << "the same read again selects its row";
    EXPECT_EQ(ListView_GetNextItem(watch->Rows, -1, LVNI_SELECTED), 0);
    SetInterval(*watch, L"0");
    // Each value shown before the next is set.
    for (const char* value : {"5A", "5B", "5A"}) {
        fake::SetReadValue(std::stoul(value, nullptr, 16));
        ASSERT_TRUE(PumpUntil(Form(), [&] { return Cell(watch->Rows, 1, 1) == std::string("00") + value; }));
    }
    EXPECT_EQ(Cell(watch->Rows, 0, 0), "0+4>5A");
    EXPECT_EQ(Cell(watch->Rows, 0, 1), "5A");
    EXPECT_EQ(Cell(watch->Rows, 0, 2), "0101 1010");
    EXPECT_EQ(Cell(watch->Rows, 0, 3), "0");
    EXPECT_EQ(Cell(watch->Rows, 0, 4), "3");
    EXPECT_EQ(Cell(watch->Rows, 1, 0), "2F8>005A");
    EXPECT_EQ(Cell(watch->Rows, 1, 2), "0000 0000 0101 1010");
    // The mark goes once the value holds still for half a second.
    EXPECT_TRUE(PumpUntil(Form(), [&] { return Cell(watch->Rows, 0, 3).empty(); }));
    EXPECT_EQ(Lines(form->IOList).size(), 2u) << "watching adds nothing to the history";
}

TEST_F(WatchWindowTest, DeleteOrTheRowMenuStopsARow)
{
    ShownWithHistory({L"300>00", L"301>00", L"302>00"});
    WatchWindow* watch = Watching({0, 1, 2});
    ASSERT_TRUE(watch);
    SetInterval(*watch, L"0");

    ListView_SetItemState(watch->Rows, -1, 0, LVIS_SELECTED);
    ListView_SetItemState(watch->Rows, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SendMessageW(watch->Rows, WM_KEYDOWN, VK_DELETE, 0);
    ASSERT_EQ(ListView_GetItemCount(watch->Rows), 2);
    EXPECT_EQ(Cell(watch->Rows, 1, 0), "302>00");

    // The row menu, by the keyboard, on the selected row.
    ListView_SetItemState(watch->Rows, -1, 0, LVIS_SELECTED);
    ListView_SetItemState(watch->Rows, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    const MenuSeen& seen = AnswerMenu("&Stop");
    SendMessageW(watch->Rows, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(watch->Rows), -1);
    EXPECT_EQ(seen.items, Lines_{"&Stop"});
    ASSERT_EQ(ListView_GetItemCount(watch->Rows), 1);

    fake::ClearCalls();
    ASSERT_TRUE(PumpUntil(Form(), [] { return ReadCalls("InPortB(302)") >= 3; }));
    EXPECT_EQ(ReadCalls("InPortB(300)"), 0);
    EXPECT_EQ(ReadCalls("InPortB(301)"), 0);

    // The last row stopped: nothing is read, and no timer is left.
    SendMessageW(watch->Rows, WM_KEYDOWN, VK_DELETE, 0);
    ASSERT_EQ(ListView_GetItemCount(watch->Rows), 0);
    fake::ClearCalls();
    PumpUntil(Form(), [] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(fake::Calls().empty());
    EXPECT_FALSE(KillTimer(watch->Handle(), 1)) << "a timer still runs";
}

TEST_F(WatchWindowTest, IntervalIsSetInTheWindow)
{
    ShownWithHistory({L"300>00"});
    WatchWindow* watch = Watching({0});
    ASSERT_TRUE(watch);
    EXPECT_EQ(Text(watch->IntervalEdit), "50");
    SetInterval(*watch, L"10000");
    EXPECT_EQ(watch->Table().Interval(), PortWatch::Clock::duration(std::chrono::seconds(10)));
    fake::ClearCalls();
    PumpUntil(Form(), [] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(ReadCalls("InPortB(300)"), 0);
    // Out of range: the interval stays.
    SetInterval(*watch, L"10001");
    EXPECT_EQ(watch->Table().Interval(), PortWatch::Clock::duration(std::chrono::seconds(10)));
    SetInterval(*watch, L"0");
    EXPECT_TRUE(PumpUntil(Form(), [] { return ReadCalls("InPortB(300)") > 5; }));
}

TEST_F(WatchWindowTest, ClosingStopsEveryWatch)
{
    ShownWithHistory({L"300>00", L"301>00"});
    WatchWindow* watch = Watching({0, 1});
    ASSERT_TRUE(watch);
    SetInterval(*watch, L"0");
    ASSERT_TRUE(PumpUntil(Form(), [] { return ReadCalls("InPortB(301)") > 2; }));

    SendMessageW(watch->Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(form->Watch(), nullptr);
    fake::ClearCalls();
    PumpUntil(Form(), [] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(fake::Calls().empty());

    // Watch again: a new window with only that read, at the first interval.
    watch = Watching({1});
    ASSERT_TRUE(watch);
    EXPECT_EQ(ListView_GetItemCount(watch->Rows), 1);
    EXPECT_EQ(Text(watch->IntervalEdit), "50");
}

// Moved to a monitor at 150 %: the window takes the place Windows suggests,
// every control letters at 144 dpi with one font, and the columns and the
// bottom row scale with it.
TEST_F(WatchWindowTest, AtAnotherDpiTakesTheSuggestedPlaceAndScalesItsLettering)
{
    ShownWithHistory({L"300>00"});
    WatchWindow* watch = Watching({0});
    ASSERT_TRUE(watch);
    ASSERT_EQ(watch->Dpi(), 96);
    const int readWidth = ListView_GetColumnWidth(watch->Rows, 0);
    const int bitsWidth = ListView_GetColumnWidth(watch->Rows, 2);

    RECT suggested{30, 40, 830, 440};
    SendMessageW(watch->Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    PumpPending(Form());

    EXPECT_EQ(watch->Dpi(), 144);
    RECT place{};
    GetWindowRect(watch->Handle(), &place);
    EXPECT_EQ(std::vector<LONG>({place.left, place.top, place.right, place.bottom}),
              std::vector<LONG>({30, 40, 830, 440}));
    // At least their share; wider where the new lettering needs it.
    EXPECT_GE(ListView_GetColumnWidth(watch->Rows, 0), MulDiv(readWidth, 3, 2));
    EXPECT_GE(ListView_GetColumnWidth(watch->Rows, 2), MulDiv(bitsWidth, 3, 2));
    const auto font = reinterpret_cast<HFONT>(SendMessageW(watch->Rows, WM_GETFONT, 0, 0));
    LOGFONTW lettering{};
    ASSERT_TRUE(GetObjectW(font, sizeof lettering, &lettering)) << "the controls' font was deleted";
    EXPECT_EQ(lettering.lfHeight, -16) << "8 points at 144 dpi";
    // Every control with lettering (the up-down arrows have none).
    for (HWND child = GetWindow(watch->Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t kind[64]{};
        GetClassNameW(child, kind, 64);
        if (lstrcmpiW(kind, UPDOWN_CLASSW) != 0) {
            EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)), font) << Narrow(kind);
        }
    }
    // The interval edit: 22 pixels high at 96 dpi, 8 from the bottom.
    const RECT edit = PlaceInParent(watch->IntervalEdit);
    RECT client{};
    GetClientRect(watch->Handle(), &client);
    EXPECT_EQ(edit.bottom - edit.top, 33);
    EXPECT_EQ(client.bottom - edit.bottom, 12);
}

// The Watch window itself refused (before its procedure sees a message),
// or one of its controls, made at WM_CREATE: then CreateWindowEx fails after
// WM_NCCREATE, and the half-made window goes with its object freed once.
TEST_F(WatchWindowTest, AWindowWindowsCannotMakeLeavesNothingAndTheNextOpens)
{
    for (const wchar_t* refused : {window_win32::kWatchWindowClass, WC_LISTVIEWW, UPDOWN_CLASSW, L"EDIT"}) {
        SCOPED_TRACE(Narrow(refused));
        ShownWithHistory({L"300>00"});
        refusedClass = refused;
        const HHOOK hook = SetWindowsHookExW(WH_CBT, RefuseClass, nullptr, GetCurrentThreadId());
        ASSERT_NE(hook, nullptr);
        EXPECT_THROW(form->OpenWatch(), std::runtime_error);
        UnhookWindowsHookEx(hook);
        EXPECT_EQ(form->Watch(), nullptr);
        EXPECT_EQ(WatchWindowsOfThisThread(), 0);
        WatchWindow* watch = Watching({0});
        ASSERT_TRUE(watch);
        EXPECT_EQ(ListView_GetItemCount(watch->Rows), 1);
        EXPECT_EQ(WatchWindowsOfThisThread(), 1);
    }
}

// Wherever the form is, the Watch window opens wholly on the work area and
// covers neither the history nor the command field, laid out at the DPI of
// the monitor it is on.
TEST_F(WatchWindowTest, OpensOnTheWorkAreaClearOfTheHistoryAndCommandField)
{
    RECT workArea{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    const Rect work{workArea.left, workArea.top, workArea.right - workArea.left, workArea.bottom - workArea.top};
    struct Case {
        const char* where;
        int left, top; // of the form, from the work area's corner; -1: centred as it opens
        bool maximised;
    };
    const Case cases[] = {
        {"centred", -1, -1, false},
        {"at the bottom left", 0, 10000, false},
        {"at the top right", 10000, 0, false},
        {"at the bottom right", 10000, 10000, false},
        {"maximised", -1, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        ShownWithHistory({L"300>00"});
        const Rect opened = ScreenRect(Form());
        if (c.maximised) {
            ShowWindow(Form(), SW_MAXIMIZE);
        } else if (c.left >= 0) {
            const int left = std::min(work.left + c.left, work.left + work.width - opened.width);
            const int top = std::min(work.top + c.top, work.top + work.height - opened.height);
            SetWindowPos(Form(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
        PumpPending(Form());
        WatchWindow* watch = Watching({0});
        ASSERT_TRUE(watch);
        const Rect place = ScreenRect(watch->Handle());
        const Rect history = ScreenRect(form->Panel2);
        EXPECT_TRUE(Contains(work, place)) << place.left << "," << place.top << " " << place.width << "x"
                                            << place.height << " on " << work.width << "x" << work.height;
        EXPECT_FALSE(Overlaps(place, history)) << place.left << "," << place.top;
        EXPECT_EQ(watch->Dpi(), WindowDpi(watch->Handle()));
    }
}

// Sixteen rows of 32-bit reads (and twenty, more than the list shows at
// once, with its vertical scroll bar), at 96 dpi and after a move to a
// monitor at 150 %: the widest texts fit their columns and nothing scrolls
// sideways.
TEST_F(WatchWindowTest, SixteenRowsFitWithNoSidewaysScrollingAtEachDpi)
{
    struct Case {
        int dpi, rows;
    };
    for (const Case& c : {Case{96, 16}, Case{144, 16}, Case{96, 20}, Case{144, 20}}) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows at " + std::to_string(c.dpi));
        fake::SetReadValue(0xFFFFFFFF);
        form.reset();
        form = std::make_unique<TMainForm>();
        form->Show(SW_SHOWNORMAL);
        PumpPending(Form());
        for (int port = 0; port < c.rows; ++port) {
            wchar_t command[32];
            wsprintfW(command, L"1+3%02X>00000000", port);
            SetWindowTextW(form->IOEdit, command);
            PressEnter(Form(), form->IOEdit);
        }
        for (int row = 0; row < c.rows; ++row) {
            AnswerMenu("&Watch");
            AskHistoryMenu(row, true);
        }
        WatchWindow* watch = form->Watch();
        ASSERT_TRUE(watch);
        if (c.dpi != 96) {
            const Rect now = ScreenRect(watch->Handle());
            RECT suggested{now.left, now.top, now.left + MulDiv(now.width, c.dpi, 96),
                           now.top + MulDiv(now.height, c.dpi, 96)};
            SendMessageW(watch->Handle(), WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi),
                         reinterpret_cast<LPARAM>(&suggested));
        }
        const int last = c.rows - 1;
        ASSERT_TRUE(PumpUntil(Form(), [&] { return !Cell(watch->Rows, last, 1).empty(); }));
        ASSERT_EQ(ListView_GetItemCount(watch->Rows), c.rows);
        EXPECT_FALSE(GetWindowLongPtrW(watch->Rows, GWL_STYLE) & WS_HSCROLL) << "a sideways scroll bar";
        RECT list{};
        GetClientRect(watch->Rows, &list);
        int columns = 0;
        for (int column = 0; column < 5; ++column)
            columns += ListView_GetColumnWidth(watch->Rows, column);
        EXPECT_LE(columns, list.right);
        // A list view cell keeps 6 pixels either side of its text.
        for (int column = 0; column < 5; ++column) {
            wchar_t text[128]{};
            ListView_GetItemText(watch->Rows, last, column, text, 128);
            EXPECT_LE(ListView_GetStringWidth(watch->Rows, text) + 12, ListView_GetColumnWidth(watch->Rows, column))
                << Narrow(text);
        }
    }
}

// Past 65,535 lines the clicked line is still the one offered: a 16-bit
// row (LB_ITEMFROMPOINT's) would name line 6 for line 65,542.
TEST_F(WatchWindowTest, TheClickedLineIsFoundPast65535Lines)
{
    ShownWithHistory({});
    constexpr int kLines = 70000, kClicked = 65542, kAlias = kClicked - 65536;
    // Unpainted while it fills: a list box redraws its scroll bar per line.
    SendMessageW(form->IOList, WM_SETREDRAW, FALSE, 0);
    SendMessageW(form->IOList, LB_INITSTORAGE, kLines, kLines * 16);
    for (int row = 0; row < kLines; ++row) {
        const wchar_t* line = row == kClicked ? L"301>00" : row == kAlias ? L"302>00" : L"300>00";
        SendMessageW(form->IOList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    }
    SendMessageW(form->IOList, WM_SETREDRAW, TRUE, 0);
    SendMessageW(form->IOList, LB_SETTOPINDEX, kClicked - 2, 0);
    ASSERT_EQ(SendMessageW(form->IOList, LB_GETTOPINDEX, 0, 0), kClicked - 2);

    const int height = int(SendMessageW(form->IOList, LB_GETITEMHEIGHT, 0, 0));
    RECT client{};
    GetClientRect(form->IOList, &client);
    struct At {
        POINT point;
        int row;
    };
    for (const At& at : {At{{2, 0}, kClicked - 2}, At{{2, 2 * height + height / 2}, kClicked},
                         At{{2, -1}, -1}, At{{client.right, 2}, -1}}) {
        EXPECT_EQ(ListBoxRowAt(form->IOList, at.point), at.row) << at.point.x << "," << at.point.y;
    }

    AnswerMenu("&Watch");
    AskHistoryMenu(kClicked, false);
    WatchWindow* watch = form->Watch();
    ASSERT_TRUE(watch);
    EXPECT_EQ(Cell(watch->Rows, 0, 0), "301>00");
}

// Record writes the rows watched as a trace, as it goes, each change of
// value at its read; Stop recording closes it. A row added meanwhile is not
// in it.
TEST_F(WatchWindowTest, RecordWritesTheWatchedRowsAsATraceUntilStopped)
{
    fake::SetReadValue(0x5A);
    ShownWithHistory({L"300>00", L"301>00", L"302>00"});
    WatchWindow* watch = Watching({0, 1});
    ASSERT_TRUE(watch);
    SetInterval(*watch, L"0");
    ASSERT_TRUE(PumpUntil(Form(), [&] { return Cell(watch->Rows, 1, 1) == "5A"; }));

    const std::wstring path = TempFile(L"cardbench-watch-test.vcd");
    DeleteFileW(path.c_str());
    SetTraceFileChooser([&](HWND owner) -> std::optional<std::wstring> {
        EXPECT_EQ(owner, watch->Handle());
        return path;
    });
    SendMessageW(watch->RecordButton, BM_CLICK, 0, 0);
    ASSERT_TRUE(watch->Recording());
    EXPECT_EQ(Text(watch->RecordButton), "Stop &recording");
    Watching({2}); // after recording began
    const auto shown = [&](const char* value) {
        return PumpUntil(Form(), [&] {
            return Cell(watch->Rows, 0, 1) == value && Cell(watch->Rows, 1, 1) == value;
        });
    };
    for (const char* value : {"5B", "5A", "5B"}) {
        fake::SetReadValue(std::stoul(value, nullptr, 16));
        ASSERT_TRUE(shown(value));
        PumpUntil(Form(), [] { return false; }, std::chrono::milliseconds(50));
    }
    EXPECT_EQ(WireValues(FileText(path), "p300 [0]"), "0101") << "written as it goes";

    SendMessageW(watch->RecordButton, BM_CLICK, 0, 0);
    EXPECT_FALSE(watch->Recording());
    EXPECT_EQ(Text(watch->RecordButton), "&Record...");
    const std::string trace = FileText(path);
    EXPECT_EQ(WireValues(trace, "p300 [0]"), "0101");
    EXPECT_EQ(WireValues(trace, "p301 [0]"), "0101");
    EXPECT_EQ(WireValues(trace, "p300 [1]"), "1") << "bit 1 never changed";
    EXPECT_EQ(trace.find(" p302 ["), std::string::npos);
    DeleteFileW(path.c_str());
}

// A file that cannot be written is said in an error box; nothing records.
TEST_F(WatchWindowTest, RecordingToAFileThatCannotBeWrittenSaysWhy)
{
    ShownWithHistory({L"300>00"});
    WatchWindow* watch = Watching({0});
    ASSERT_TRUE(watch);
    const std::wstring path = TempFile(L"no-such-folder\\trace.vcd");
    SetTraceFileChooser([&](HWND) -> std::optional<std::wstring> { return path; });
    ErrorBox box;
    AnswerNextErrorBox(box);
    SendMessageW(watch->RecordButton, BM_CLICK, 0, 0);
    ASSERT_TRUE(box.seen);
    EXPECT_NE(box.text.find("Cannot record the watch to " + Narrow(path) + ": "), std::string::npos) << box.text;
    EXPECT_FALSE(watch->Recording());
    EXPECT_EQ(Text(watch->RecordButton), "&Record...");

    // Cancelled: nothing happens.
    SetTraceFileChooser([](HWND) -> std::optional<std::wstring> { return std::nullopt; });
    SendMessageW(watch->RecordButton, BM_CLICK, 0, 0);
    EXPECT_FALSE(watch->Recording());
}

// Below the last line of a short history there is no line.
TEST_F(WatchWindowTest, BelowTheLastLineThereIsNone)
{
    ShownWithHistory({L"300>00", L"301>00"});
    const int height = int(SendMessageW(form->IOList, LB_GETITEMHEIGHT, 0, 0));
    EXPECT_EQ(ListBoxRowAt(form->IOList, {2, height + 1}), 1);
    EXPECT_EQ(ListBoxRowAt(form->IOList, {2, 2 * height + 1}), -1);
}

} // namespace
