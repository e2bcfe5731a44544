// The Win32 Watch window in the test's process against the scripted fake
// driver: the history's context menu that opens it, its rows as the list
// view holds them, stopping a row, the interval, and closing it.

#include "form_driver.h"
#include "lorvan_fake.h"

#include "main_form.h"
#include "popup_menu.h"
#include "watch_window.h"
#include "wide_text.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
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
        return WatchWindow::Of(Form());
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
            WatchWindow* watch = WatchWindow::Of(Form());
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
    for (std::uint32_t value : {0x5Au, 0x5Bu, 0x5Au}) {
        fake::SetReadValue(value);
        ASSERT_TRUE(PumpUntil(Form(), [&] { return watch->Watches().Watches()[1].value == value; }));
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
}

TEST_F(WatchWindowTest, IntervalIsSetInTheWindow)
{
    ShownWithHistory({L"300>00"});
    WatchWindow* watch = Watching({0});
    ASSERT_TRUE(watch);
    EXPECT_EQ(Text(watch->IntervalEdit), "50");
    SetInterval(*watch, L"10000");
    EXPECT_EQ(watch->Watches().Interval(), PortWatch::Clock::duration(std::chrono::seconds(10)));
    fake::ClearCalls();
    PumpUntil(Form(), [] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(ReadCalls("InPortB(300)"), 0);
    // Out of range: the interval stays.
    SetInterval(*watch, L"10001");
    EXPECT_EQ(watch->Watches().Interval(), PortWatch::Clock::duration(std::chrono::seconds(10)));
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
    EXPECT_EQ(WatchWindow::Of(Form()), nullptr);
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
    EXPECT_EQ(ListView_GetColumnWidth(watch->Rows, 0), MulDiv(readWidth, 3, 2));
    EXPECT_EQ(ListView_GetColumnWidth(watch->Rows, 2), MulDiv(bitsWidth, 3, 2));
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

} // namespace
