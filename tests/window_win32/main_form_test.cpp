// The Win32 form in the test's process against the scripted fake driver:
// what it shows, command entry and history, the error box, the splitters,
// the resize rule, the layout at each DPI, a constructor that fails, the
// results pane and the waits' reports.

#include "form_driver.h"
#include "lorvan_fake.h"

#include "control_ids.h"
#include "dpi_scale.h"
#include "error_box.h"
#include "form_layout.h"
#include "main_form.h"
#include "wait_threads.h"
#include "wide_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace cardbench;
using namespace cardbench::window_win32;
using namespace form_driver;
using Lines_ = std::vector<std::string>;

// Owns the form under test and the fake driver's state around it. A test calls Shown() for a
// visible form, or makes its own TMainForm when it looks at the constructor, and TearDown ends
// whatever waits are left.
class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::Reset();
        // Each card gives the result of QueryCardID, the id, the result of QueryCardBase and the
        // base. Both cards answer without error, which is why so many texts below start with "2
        // cards detected".
        fake::SetCards({{0, 0x5, 0, 0x300}, {0, 0x6, 0, 0x320}});
    }

    void TearDown() override
    {
        // Every wait a test started has reported before the next test.
        if (form) {
            // The waits are let go and their reports pumped while the form still exists, because
            // the reports arrive through its window. Destroying the form first would leave
            // WaitingThreads filled for the next test.
            fake::ReleaseAllWaits(-1, 0);
            PumpUntil(Form(), [] { return WaitingThreads.empty(); });
        }
        form.reset();
        // Ends a timer whose box never came, so it cannot answer a box of a later test.
        StopAnsweringErrorBoxes();
    }

    // Gives a fresh form each time it is called; references from an earlier call are dead after
    // that.
    TMainForm& Shown()
    {
        form.reset(); // one window at a time takes the waits' reports
        form = std::make_unique<TMainForm>();
        form->Show(SW_SHOWNORMAL);
        PumpPending(Form());
        // Drops the calls of the card survey made by the constructor, so a test sees its own calls
        // alone.
        fake::ClearCalls();
        return *form;
    }

    HWND Form() const { return form->Handle(); }

    // What Windows sends when the window moves to a monitor of that scale:
    // the new DPI and the window's suggested place, here the size of the
    // first client area at that DPI with the frame the window has.
    void MoveToDpi(int dpi, POINT topLeft = {20, 20})
    {
        RECT frame{0, 0, ScaleForDpi(kClientWidth, dpi), ScaleForDpi(kClientHeight, dpi)};
        // Turns the wanted client size into a window size by adding the frame for the window's own
        // styles.
        AdjustWindowRectEx(&frame, DWORD(GetWindowLongPtrW(Form(), GWL_STYLE)), FALSE,
                           DWORD(GetWindowLongPtrW(Form(), GWL_EXSTYLE)));
        RECT suggested{topLeft.x, topLeft.y, topLeft.x + frame.right - frame.left,
                       topLeft.y + frame.bottom - frame.top};
        // Sent, not posted: the message carries a pointer to the local rectangle, which has to
        // live until the form has handled it.
        SendMessageW(Form(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        PumpPending(Form());
    }

    // Windows keeps a window no wider than the screen allows: the null
    // driver's screen is 1024 pixels wide, less than the form at 144 dpi.
    int WidestClient() const
    {
        RECT outer, client;
        GetWindowRect(Form(), &outer);
        GetClientRect(Form(), &client);
        // The widest window allowed, less what the frame takes, which is the outer width minus the
        // client width.
        return GetSystemMetrics(SM_CXMAXTRACK) - (outer.right - outer.left - client.right);
    }

    // Null until Shown() is called; TearDown relies on that to skip tests that made no form here.
    std::unique_ptr<TMainForm> form;
};

// Turns the edges Windows gives into the left, top, width and height that the core's Rect holds,
// so the two can be compared directly.
Rect PlaceOf(HWND control)
{
    const RECT r = PlaceInParent(control);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// A control's text measured with the control's own font: its width and the
// font's line height.
SIZE TextSizeIn(HWND control)
{
    const HDC dc = GetDC(control);
    // A fresh device context does not have the control's font selected; measured without this, the
    // size would be that of another font. The old font goes back in before the context is
    // released.
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    const std::wstring text = Widen(Text(control));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &extent);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return {extent.cx, metrics.tmHeight};
}

BOOL CALLBACK CountForm(HWND window, LPARAM count)
{
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    if (std::wstring(className) == kFormClass)
        ++*reinterpret_cast<int*>(count);
    // Goes on after a match, so that a second form is counted too.
    return TRUE;
}

int FormsOfThisThread()
{
    int forms = 0;
    // Hidden windows are listed as well, so a form that was created and never shown still counts.
    EnumThreadWindows(GetCurrentThreadId(), CountForm, reinterpret_cast<LPARAM>(&forms));
    return forms;
}

// Windows refuses to make one window of the form: a CBT hook's answer.
// kRefuseTheForm stands for the form itself, any other value for the
// control with that id.
constexpr int kRefuseTheForm = -1;
// A hook callback takes no argument of the test's, so the choice is passed through this variable.
// It has to be set before the hook is installed.
int refusedWindow = 0;

LRESULT CALLBACK RefuseOneWindow(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        const CREATESTRUCTW& made = *reinterpret_cast<const CBT_CREATEWNDW*>(lParam)->lpcs;
        // The class may be given as an atom instead of a string. That is ruled out first, as
        // reading an atom as text would follow an invalid pointer.
        const bool formClass = !IS_INTRESOURCE(made.lpszClass) && std::wstring(made.lpszClass) == kFormClass;
        // hMenu holds a control id for child windows alone; for others it is a menu. WS_CHILD is
        // therefore checked before the number is compared.
        const bool refused = refusedWindow == kRefuseTheForm
                                 ? formClass
                                 : (made.style & WS_CHILD) && int(INT_PTR(made.hMenu)) == refusedWindow;
        // A nonzero answer to HCBT_CREATEWND makes Windows give up the creation, and the
        // CreateWindow call returns null.
        if (refused)
            return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The survey is made by the constructor, so these forms are never shown. A card whose query fails
// still counts and gets a line, naming the query that failed; the next card is asked all the same.
TEST_F(MainFormTest, SurveyWritesTheCountAndOneLinePerCard)
{
    struct Case {
        std::vector<fake::Card> cards;
        std::string results;
        Lines_ lines;
    };
    // The number before the colon is the card's index. Error numbers are written in decimal and
    // unsigned, so 0xFFFFFFFF gives 4294967295, while id and base are in hexadecimal. "1 cards" is
    // the expected wording.
    const Case cases[] = {
        {{}, "0 cards detected\r\n", {}},
        {{{7, 0x5, 0, 0x300}, {0, 0x6, 0, 0x320}}, "2 cards detected\r\n", {"0: error 7 in QueryCardID.", "1: 6 @ 320"}},
        {{{0, 0x5, 3, 0x300}}, "1 cards detected\r\n", {"0: error 3 in QueryCardBase."}},
        {{{0xFFFFFFFF, 0, 0, 0}}, "1 cards detected\r\n", {"0: error 4294967295 in QueryCardID."}},
    };
    for (const Case& c : cases) {
        fake::SetCards(c.cards);
        // Destroyed at the end of each pass, which frees the place for the next form.
        TMainForm surveyed;
        EXPECT_EQ(Text(surveyed.ResultMemo), c.results);
        EXPECT_EQ(Lines(surveyed.CardList), c.lines);
    }
    // Seventeen cards are enough to show that the index is hexadecimal too: card 10 is listed as A
    // and card 16 as 10.
    std::vector<fake::Card> seventeen(17, fake::Card{0, 0xCA7D0000, 0, 0x300});
    fake::SetCards(seventeen);
    TMainForm surveyed;
    const Lines_ lines = Lines(surveyed.CardList);
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[10], "A: CA7D0000 @ 300");
    EXPECT_EQ(lines[16], "10: CA7D0000 @ 300");
}

TEST_F(MainFormTest, WindowAndControlsAreAsDesigned)
{
    TMainForm& f = Shown();
    wchar_t className[32] = {};
    GetClassNameW(Form(), className, 32);
    EXPECT_EQ(std::wstring(className), kFormClass);
    EXPECT_EQ(Text(Form()), "MainForm");
    RECT outer, client;
    GetWindowRect(Form(), &outer);
    GetClientRect(Form(), &client);
    // The frame adds 8 pixels to the client's 739 and, with the caption, 27 to its 196.
    EXPECT_EQ(outer.right - outer.left, 747);
    EXPECT_EQ(outer.bottom - outer.top, 223);
    EXPECT_EQ(client.right, 739);
    EXPECT_EQ(client.bottom, 196);
    // Centred on the screen by its outer size, not by its client area.
    EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - 747) / 2);
    EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - 223) / 2);
    const LONG_PTR style = GetWindowLongPtrW(Form(), GWL_STYLE);
    EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(GetMenu(Form()), nullptr);

    struct Control {
        HWND window;
        int id;
        HWND parent;
        const wchar_t* kind;
        const char* text;
        RECT place;
    };
    // The columns fill the client from left to right: 121 + 3 + 121 + 3 + 137 + 354 = 739. Places
    // are relative to the parent, so the controls in Panel2 start at 1, inside its one-pixel
    // border, and not at 125.
    const Control controls[] = {
        {f.CardList, kCardList, Form(), L"ListBox", "", {0, 0, 121, 196}},
        {f.Splitter1, kSplitter1, Form(), nullptr, "", {121, 0, 124, 196}},
        {f.Panel2, kPanel2, Form(), nullptr, "", {124, 0, 245, 196}},
        {f.IOList, kIOList, f.Panel2, L"ListBox", "", {1, 1, 120, 174}},
        {f.IOEdit, kIOEdit, f.Panel2, L"Edit", "300<00", {1, 174, 120, 195}},
        {f.Splitter2, kSplitter2, Form(), nullptr, "", {245, 0, 248, 196}},
        {f.Panel1, kPanel1, Form(), nullptr, "", {248, 0, 385, 196}},
        {f.IRQCardEdit, kIRQCardEdit, f.Panel1, L"Edit", "0", {8, 8, 129, 29}},
        {f.IRQWaitButton, kIRQWaitButton, f.Panel1, L"Button", "Wait For IRQ", {8, 40, 129, 65}},
        {f.IRQWaitDataButton, kIRQWaitDataButton, f.Panel1, L"Button", "Wait For IRQ Data", {8, 72, 129, 97}},
        {f.WaitLabel, kWaitLabel, f.Panel1, L"Static", "No Waiting", {8, 104, 129, 185}},
        {f.ResultMemo, kResultMemo, Form(), L"Edit", "2 cards detected\r\n", {385, 0, 739, 196}},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.id);
        // Looking the control up by id under its expected parent checks the id and the parent at
        // once.
        EXPECT_EQ(GetDlgItem(c.parent, c.id), c.window);
        // The splitters and panels have no kind here: neither their class nor their font is
        // checked, just their text and place.
        if (c.kind) {
            GetClassNameW(c.window, className, 32);
            EXPECT_EQ(_wcsicmp(className, c.kind), 0);
            // Every control in "MS Sans Serif" 8 points: 11 pixels at 96 dpi.
            LOGFONTW font{};
            GetObjectW(reinterpret_cast<HFONT>(SendMessageW(c.window, WM_GETFONT, 0, 0)), sizeof font, &font);
            EXPECT_EQ(std::wstring(font.lfFaceName), L"MS Sans Serif");
            // 8 * 96 / 72 is 10.67, rounded to 11. The minus sign asks for the height of the
            // characters, without the font's internal leading.
            EXPECT_EQ(font.lfHeight, -11);
        }
        EXPECT_EQ(Text(c.window), c.text);
        const RECT place = PlaceInParent(c.window);
        EXPECT_EQ(place.left, c.place.left);
        EXPECT_EQ(place.top, c.place.top);
        EXPECT_EQ(place.right, c.place.right);
        EXPECT_EQ(place.bottom, c.place.bottom);
    }
    for (HWND list : {f.CardList, f.IOList}) {
        EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), 13);
        // A sorting list would move lines away from the row they were added at, and both lists are
        // read by row.
        EXPECT_EQ(GetWindowLongPtrW(list, GWL_STYLE) & LBS_SORT, 0);
    }
    EXPECT_EQ(GetWindowLongPtrW(f.WaitLabel, GWL_STYLE) & SS_TYPEMASK, SS_OWNERDRAW);
    EXPECT_EQ(GetWindowLongPtrW(f.ResultMemo, GWL_STYLE) & (ES_MULTILINE | WS_VSCROLL | WS_HSCROLL),
              ES_MULTILINE | WS_VSCROLL | WS_HSCROLL);
    // The limit has to be far above an EDIT's default, or a long session's results would be cut
    // off without notice.
    EXPECT_GT(SendMessageW(f.ResultMemo, EM_GETLIMITTEXT, 0, 0), 1 << 30);
    for (HWND splitter : {f.Splitter1, f.Splitter2})
        EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrW(splitter, GCLP_HCURSOR)), LoadCursorW(nullptr, IDC_SIZEWE));

    // The focus starts on CardList, where Enter does nothing, and Tab goes
    // through the controls in their order.
    EXPECT_EQ(GetFocus(), f.CardList);
    // CardList has no command to send, so the history must stay empty.
    PressEnter(Form(), f.CardList);
    EXPECT_TRUE(Lines(f.IOList).empty());
    std::vector<HWND> order;
    // The focus is noted before each Tab, so seven steps list the seven stops. Splitters, panels
    // and the label must not be among them. The key is posted because Tab is handled by the dialog
    // manager in the loop.
    for (int step = 0; step < 7; ++step) {
        order.push_back(GetFocus());
        PostMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 1);
        PumpPending(Form());
    }
    EXPECT_EQ(order, (std::vector<HWND>{f.CardList, f.IOList, f.IOEdit, f.IRQCardEdit, f.IRQWaitButton,
                                         f.IRQWaitDataButton, f.ResultMemo}));
}

TEST_F(MainFormTest, EnterSendsTheCommandAndKeepsEachAnswerUnselected)
{
    TMainForm& f = Shown();
    fake::SetReadValue(0x7F);
    SetWindowTextW(f.IOEdit, L"1+4>00");
    PressEnter(Form(), f.IOEdit);
    // Sent again without retyping: the edit keeps its text after Enter, and the same answer gets a
    // second line.
    PressEnter(Form(), f.IOEdit);
    SetWindowTextW(f.IOEdit, L"");
    PressEnter(Form(), f.IOEdit);
    const Lines_ lines = Lines(f.IOList);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "1+4>7F");
    EXPECT_EQ(lines[1], "1+4>7F");
    // An empty command ends in the history as an error line and not in an error box, and it
    // reaches the driver with no call, as the two logged calls show.
    EXPECT_EQ(lines[2].rfind("Error in ", 0), 0u) << lines[2];
    EXPECT_EQ(fake::Calls(), (Lines_{"RelInPortB(1,4)", "RelInPortB(1,4)"}));
    // Adding a line must not select it; LB_ERR means no selection.
    EXPECT_EQ(SendMessageW(f.IOList, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(GetFocus(), f.IOEdit);

    // The newest answer is scrolled into view.
    SetWindowTextW(f.IOEdit, L"300<12");
    // Thirty more lines make 33, so the newest is row 32, far more than the list can show at 13
    // pixels a line.
    for (int i = 0; i < 30; ++i)
        PressEnter(Form(), f.IOEdit);
    RECT list, last;
    GetClientRect(f.IOList, &list);
    SendMessageW(f.IOList, LB_GETITEMRECT, 32, reinterpret_cast<LPARAM>(&last));
    // Both edges are checked: a row not scrolled to would lie below the list, one scrolled past
    // would have a negative top.
    EXPECT_LE(last.bottom, list.bottom);
    EXPECT_GE(last.top, 0);
}

TEST_F(MainFormTest, DoubleClickSendsTheLineAgainAndLeavesItInPlace)
{
    TMainForm& f = Shown();
    fake::SetReadValue(0x7F);
    for (const wchar_t* command : {L"300>00", L"1+4>00"}) {
        SetWindowTextW(f.IOEdit, command);
        PressEnter(Form(), f.IOEdit);
    }
    fake::ClearCalls();
    // The line already holds its answer, 300>7F, and still has to work as a command: the digits
    // after ">" say how wide the read is, not what it gives.
    DoubleClickLine(f.IOList, 0);
    EXPECT_EQ(Lines(f.IOList), (Lines_{"300>7F", "1+4>7F", "300>7F"}));
    // Just the first line is sent again; the other one is not.
    EXPECT_EQ(fake::Calls(), (Lines_{"InPortB(300)"}));
    // DoubleClickLine selected row 0, so the form must have taken the selection away.
    EXPECT_EQ(SendMessageW(f.IOList, LB_GETCURSEL, 0, 0), LB_ERR);
}

TEST_F(MainFormTest, BadNumberShowsTheStopBoxDisablesTheWindowAndChangesNothing)
{
    TMainForm& f = Shown();
    // Leaves one line in the history, so the loop can show that a rejected command adds nothing
    // and removes nothing.
    SetWindowTextW(f.IOEdit, L"300<00");
    PressEnter(Form(), f.IOEdit);
    SetFocus(f.IOEdit);
    fake::ClearCalls();

    struct Case {
        HWND edit;
        const wchar_t* text;
        HWND click;
        const char* message;
    };
    // The text appears in the message behind a "$": 30G gives '$30G', and an empty edit gives '$'
    // alone. A null click stands for a command sent with Enter.
    const Case cases[] = {
        {f.IOEdit, L"30G<00", nullptr, "'$30G' is not a valid integer value."},
        {f.IRQCardEdit, L"X1", f.IRQWaitButton, "'$X1' is not a valid integer value."},
        {f.IRQCardEdit, L"", f.IRQWaitDataButton, "'$' is not a valid integer value."},
    };
    for (const Case& c : cases) {
        SetWindowTextW(c.edit, c.text);
        ErrorBox box;
        // Armed first, because the click or the Enter does not return until the box has been
        // answered.
        AnswerNextErrorBox(box);
        if (c.click)
            SendMessageW(c.click, BM_CLICK, 0, 0);
        else
            PressEnter(Form(), c.edit);
        PumpUntil(Form(), [&] { return box.seen; }, std::chrono::seconds(10));
        ASSERT_TRUE(box.seen);
        EXPECT_EQ(box.caption, ApplicationTitle());
        EXPECT_EQ(box.text, c.message);
        EXPECT_TRUE(box.stopIcon);
        EXPECT_EQ(box.owner, Form());
        EXPECT_TRUE(box.ownerDisabled);
        // Enabled again once the box is gone; while it was open the window was disabled, as the
        // line above shows.
        EXPECT_TRUE(IsWindowEnabled(Form()));
        EXPECT_EQ(Lines(f.IOList), (Lines_{"300<00"}));
        EXPECT_EQ(Text(f.WaitLabel), "No Waiting");
        // The card number is read before a wait is listed, so a bad one leaves neither a thread
        // nor a label text behind.
        EXPECT_TRUE(WaitingThreads.empty());
        wchar_t kept[32] = {};
        GetWindowTextW(c.edit, kept, 32);
        // The wrong text stays in the edit for the operator to correct.
        EXPECT_EQ(std::wstring(kept), c.text);
    }
    // Covers all three cases: no bad number may get as far as the driver.
    EXPECT_TRUE(fake::Calls().empty());
    EXPECT_EQ(GetActiveWindow(), Form());
    EXPECT_EQ(ApplicationTitle(), "window_win32_form_tests"); // first letter as it is
}

TEST_F(MainFormTest, SplitterDragStopsAt30ForItsControlAndForResultMemo)
{
    struct Case {
        int splitter;
        int dx;
        int width;
    };
    // The dragged column starts at 121, so 50 gives 171 and -60 gives 61. It shares 121 + 354 =
    // 475 pixels with ResultMemo; with 30 left for the memo it can grow to 445, and it stops at 30
    // itself.
    const Case cases[] = {
        {kSplitter1, 50, 171}, {kSplitter1, -60, 61}, {kSplitter1, -500, 30}, {kSplitter1, 900, 445},
        {kSplitter2, 50, 171}, {kSplitter2, -500, 30}, {kSplitter2, 900, 445},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.splitter * 10000 + c.dx);
        // A new form for each case, so no drag starts from the widths of the one before.
        TMainForm& f = Shown();
        Drag(GetDlgItem(Form(), c.splitter), c.dx);
        const HWND resized = c.splitter == kSplitter1 ? f.CardList : f.Panel2;
        int x = 0;
        // Walks the columns from left to right and adds up the expected widths. Each must start
        // where the last one ended, so a gap or an overlap shows at once, as does a change in a
        // column that was not dragged.
        for (HWND column : {f.CardList, f.Splitter1, f.Panel2, f.Splitter2, f.Panel1}) {
            const RECT place = PlaceInParent(column);
            const int expected = column == resized ? c.width
                                 : column == f.Panel1 ? 137
                                 : column == f.Splitter1 || column == f.Splitter2 ? 3 : 121;
            EXPECT_EQ(place.left, x);
            EXPECT_EQ(place.right - place.left, expected);
            EXPECT_EQ(place.bottom, 196);
            x += expected;
        }
        const RECT memo = PlaceInParent(f.ResultMemo);
        EXPECT_EQ(memo.left, x);
        EXPECT_EQ(memo.right, 739);
        if (resized == f.Panel2) {
            const RECT edit = PlaceInParent(f.IOEdit);
            // IOEdit follows its panel, less one pixel of border on each side.
            EXPECT_EQ(edit.right - edit.left, c.width - 2);
        }
    }
}

// Moved to a monitor of each scale, the form lays itself out as the core
// places it at that DPI, in "MS Sans Serif" 8 points at that DPI, with list
// lines that grow with it.
TEST_F(MainFormTest, EveryControlIsWhereTheCorePlacesItAtEachDpi)
{
    for (int dpi : {96, 120, 144}) {
        SCOPED_TRACE(dpi);
        TMainForm& f = Shown();
        MoveToDpi(dpi);
        EXPECT_EQ(f.Dpi(), dpi);
        RECT client;
        GetClientRect(Form(), &client);
        // At 144 DPI the form would be about 1109 pixels wide, more than the screen lets it be, so
        // the smaller of the two widths is expected.
        EXPECT_EQ(client.right, std::min(ScaleForDpi(kClientWidth, dpi), WidestClient()));
        EXPECT_EQ(client.bottom, ScaleForDpi(kClientHeight, dpi));
        FormColumns columns = InitialColumns(dpi);
        columns.ioEditDocked = true;
        // The expected places are worked out from the client size the window really got, so a
        // width cut by the screen is taken into account in all of them.
        const FormPlacement p = PlaceControls(client.right, client.bottom, columns, dpi);
        const std::pair<HWND, Rect> placed[] = {
            {f.CardList, p.cardList},       {f.Splitter1, p.splitter1},
            {f.Panel2, p.panel2},           {f.IOList, p.ioList},
            {f.IOEdit, p.ioEdit},           {f.Splitter2, p.splitter2},
            {f.Panel1, p.panel1},           {f.IRQCardEdit, p.irqCardEdit},
            {f.IRQWaitButton, p.irqWaitButton}, {f.IRQWaitDataButton, p.irqWaitDataButton},
            {f.WaitLabel, p.waitLabel},     {f.ResultMemo, p.resultMemo},
        };
        for (const auto& [control, place] : placed) {
            SCOPED_TRACE(GetDlgCtrlID(control));
            EXPECT_EQ(PlaceOf(control), place);
        }
        for (HWND control : {f.CardList, f.IOList, f.IOEdit, f.IRQCardEdit, f.IRQWaitButton, f.IRQWaitDataButton,
                             f.WaitLabel, f.ResultMemo}) {
            LOGFONTW font{};
            GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
            // Gives -11 at 96 DPI, -13 at 120 and -16 at 144.
            EXPECT_EQ(font.lfHeight, -MulDiv(8, dpi, 72)) << GetDlgCtrlID(control);
        }
        // Whole: list lines no lower than the font's, captions within
        // their buttons' 2-pixel edges.
        for (HWND list : {f.CardList, f.IOList}) {
            EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), ScaleForDpi(kItemHeight, dpi));
            // A line lower than the font would cut off the text; the scaled height and the font's
            // height are rounded apart, so this is checked at each scale.
            EXPECT_GE(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), TextSizeIn(list).cy);
        }
        for (HWND button : {f.IRQWaitButton, f.IRQWaitDataButton}) {
            const SIZE caption = TextSizeIn(button);
            RECT room;
            GetClientRect(button, &room);
            // The 4 is the 2-pixel edge on both sides.
            EXPECT_LE(caption.cx, room.right - 4) << Text(button);
            EXPECT_LE(caption.cy, room.bottom - 4) << Text(button);
        }
    }
}

// The operator's widths follow the scale, and a drag at 144 dpi stops at 45
// pixels, 30 at 96 dpi, for the control and for ResultMemo.
TEST_F(MainFormTest, AtAnotherDpiColumnsKeepTheirShareAndADragStopsAtTheScaledLimit)
{
    TMainForm& f = Shown();
    // Makes CardList 60 wide, a width the form does not start with, so falling back to the initial
    // columns on a DPI change would be noticed.
    Drag(f.Splitter1, -61);
    ASSERT_EQ(PlaceOf(f.CardList).width, 60);
    MoveToDpi(144);
    // 60 * 144 / 96 = 90. Panel2 was not dragged: its 121 gives 181.5, which rounds up to 182.
    EXPECT_EQ(PlaceOf(f.CardList).width, 90);
    EXPECT_EQ(PlaceOf(f.Panel2).width, 182);

    Drag(f.Splitter1, -500);
    EXPECT_EQ(PlaceOf(f.CardList).width, 45);
    // Far more than there is room for, so the stop comes from the 45 pixels kept for ResultMemo.
    Drag(f.Splitter2, 2000);
    EXPECT_EQ(PlaceOf(f.ResultMemo).width, 45);
    RECT client;
    GetClientRect(Form(), &client);
    // The memo must still end at the client's right edge and not be pushed out of it.
    EXPECT_EQ(PlaceOf(f.ResultMemo).left + 45, client.right);
}

// Suggested off every monitor, the window still lands on one.
TEST_F(MainFormTest, ADpiChangeOffEveryMonitorKeepsTheWindowOnOne)
{
    Shown();
    MoveToDpi(120, {-32000, -32000});
    RECT window;
    GetWindowRect(Form(), &window);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(Form(), MONITOR_DEFAULTTONEAREST), &monitor);
    // The window is put at the top left corner of the work area of the monitor nearest to it,
    // clear of the taskbar.
    EXPECT_EQ(window.left, monitor.rcWork.left);
    EXPECT_EQ(window.top, monitor.rcWork.top);
    RECT client;
    GetClientRect(Form(), &client);
    EXPECT_EQ(client.right, ScaleForDpi(kClientWidth, 120)) << "moved, not resized";
}

// Windows' own MulDiv and the core's portable one agree.
TEST(DpiScaleUnderWindows, MulDivRoundedAgreesWithWindowsMulDiv)
{
    // Both signs, zero, a negative divisor and exact halves are covered, such as 121 * 144 / 96 =
    // 181.5, since halves and signs are where two ways of rounding come apart.
    for (int number : {-1000, -121, -13, -3, -1, 0, 1, 3, 8, 13, 21, 25, 30, 121, 137, 739, 1000})
        for (int dpi : {72, 96, 100, 120, 144, 168, 192, 240, 288, 480})
            for (int base : {-96, 72, 96})
                EXPECT_EQ(MulDivRounded(number, dpi, base), MulDiv(number, dpi, base))
                    << number << " * " << dpi << " / " << base;
}

// Windows refusing any one of the form's windows, the constructor throws and
// leaves no window behind: none that could still get a message for a form
// that is gone (while the error box's own loop runs, say).
TEST_F(MainFormTest, AConstructorThatFailsLeavesNoWindow)
{
    // The form itself and then each of its twelve controls, so the constructor is broken off at
    // each window it makes.
    const int refusals[] = {kRefuseTheForm, kCardList,      kSplitter1,     kPanel2,
                            kIOList,        kIOEdit,        kSplitter2,     kPanel1,
                            kIRQCardEdit,   kIRQWaitButton, kIRQWaitDataButton, kWaitLabel, kResultMemo};
    for (int refused : refusals) {
        SCOPED_TRACE(refused);
        refusedWindow = refused;
        // Installed for this thread alone, and just around the constructor.
        const HHOOK hook = SetWindowsHookExW(WH_CBT, RefuseOneWindow, nullptr, GetCurrentThreadId());
        ASSERT_NE(hook, nullptr);
        // EXPECT_THROW does not leave the test when it fails, so the hook is removed in either
        // case.
        EXPECT_THROW(TMainForm(), std::runtime_error);
        UnhookWindowsHookEx(hook);
        // Checked at once, without pumping: the windows have to be gone when the exception
        // arrives, not some messages later.
        EXPECT_EQ(FormsOfThisThread(), 0);
    }
    // The last step fails too: a second window while the first takes the
    // waits' reports.
    Shown();
    // This constructor is refused for another reason and throws another type, std::logic_error,
    // with all its windows already made.
    EXPECT_THROW(TMainForm(), std::logic_error);
    // The one left is the first form, which must come through unharmed.
    EXPECT_EQ(FormsOfThisThread(), 1);
    // Runs whatever messages are still waiting; one bound for the destroyed form would be
    // dispatched here.
    PumpPending(Form());
}

TEST_F(MainFormTest, ResizeGivesTheWidthToResultMemoAndTheHeightToEveryColumn)
{
    TMainForm& f = Shown();
    // The client size wanted, 900 by 300, turned into a window size before it is set.
    RECT frame{0, 0, 900, 300};
    AdjustWindowRectEx(&frame, DWORD(GetWindowLongPtrW(Form(), GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongPtrW(Form(), GWL_EXSTYLE)));
    SetWindowPos(Form(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
    PumpPending(Form());
    const auto placed = [](HWND control) {
        const RECT r = PlaceInParent(control);
        return std::vector<LONG>{r.left, r.top, r.right - r.left, r.bottom - r.top};
    };
    // The other columns keep their 385 pixels, so the memo gets 900 - 385 = 515.
    EXPECT_EQ(placed(f.ResultMemo), (std::vector<LONG>{385, 0, 515, 300}));
    EXPECT_EQ(placed(f.CardList), (std::vector<LONG>{0, 0, 121, 300}));
    EXPECT_EQ(placed(f.Panel2), (std::vector<LONG>{124, 0, 121, 300}));
    EXPECT_EQ(placed(f.Panel1), (std::vector<LONG>{248, 0, 137, 300}));
    // The list takes what IOEdit leaves: 300 less 21 for the edit and 1 for each border is 277,
    // and the edit starts right below it at 278.
    EXPECT_EQ(placed(f.IOList), (std::vector<LONG>{1, 1, 119, 277}));
    EXPECT_EQ(placed(f.IOEdit), (std::vector<LONG>{1, 278, 119, 21}));
    // The controls inside Panel1 do not stretch: the label keeps its place and its height of 81.
    EXPECT_EQ(placed(f.WaitLabel), (std::vector<LONG>{8, 104, 121, 81}));
}

TEST_F(MainFormTest, ResultMemoTakesLinesPast64KCharactersAfterTheOperatorsNote)
{
    TMainForm& f = Shown();
    // The operator leaves an unfinished line; the next report starts below it.
    const int end = GetWindowTextLengthW(f.ResultMemo);
    // Start and end are the same, so nothing is selected and the note is inserted behind the last
    // line.
    SendMessageW(f.ResultMemo, EM_SETSEL, end, end);
    SendMessageW(f.ResultMemo, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"note"));
    f.AppendResultLine("WaitForIRQ got 7");
    EXPECT_EQ(Text(f.ResultMemo), "2 cards detected\r\nnote\r\nWaitForIRQ got 7\r\n");

    // A default multi-line EDIT stops taking text at about 32K characters.
    const std::string line(998, 'x');
    for (int i = 0; i < 70; ++i)
        f.AppendResultLine(line);
    // The first three lines take 18, 6 and 18 characters with their line breaks, each long one 998
    // + 2 = 1000. That is 70042 in all, past 65536.
    EXPECT_EQ(GetWindowTextLengthW(f.ResultMemo), 18 + 6 + 18 + 70 * 1000);
    // 3 + 70 lines, and the empty one after the last line break.
    EXPECT_EQ(SendMessageW(f.ResultMemo, EM_GETLINECOUNT, 0, 0), 74);
    const std::string text = Text(f.ResultMemo);
    // The last 1002 characters are the line break before the last line, its 998 characters and its
    // own break, so that line arrived whole.
    EXPECT_EQ(text.substr(text.size() - 1002), "\r\n" + line + "\r\n");
}

TEST_F(MainFormTest, WaitsAreListedAndReportIntoTheWindow)
{
    TMainForm& f = Shown();
    // The number is read as hexadecimal, so the waits are released below for card 0x10, not 10.
    SetWindowTextW(f.IRQCardEdit, L"10");
    SendMessageW(f.IRQWaitButton, BM_CLICK, 0, 0);
    SendMessageW(f.IRQWaitDataButton, BM_CLICK, 0, 0);
    EXPECT_EQ(Text(f.WaitLabel), "Waiting:\r\nTWaitThread\r\nTWaitDataThread\r\n");
    // The clicks return before the threads have reached the driver. A release is given only once
    // both wait there.
    ASSERT_TRUE(fake::AwaitPendingWaits(2));

    ASSERT_TRUE(fake::ReleaseWait(0x10, 0));
    // The report comes back through the form's messages, so the list shrinks only while they are
    // being run.
    ASSERT_TRUE(PumpUntil(Form(), [] { return WaitingThreads.size() == 1; }));
    EXPECT_EQ(Text(f.WaitLabel), "Waiting:\r\nTWaitDataThread\r\n");
    // The release for the data wait also carries the bytes it received; they appear as two
    // hexadecimal digits each, with a space in front.
    ASSERT_TRUE(fake::ReleaseWait(0x10, 0, {0x01, 0xA0, 0xFF}));
    ASSERT_TRUE(PumpUntil(Form(), [] { return WaitingThreads.empty(); }));
    EXPECT_EQ(Text(f.WaitLabel), "No Waiting");
    EXPECT_EQ(Text(f.ResultMemo),
              "2 cards detected\r\nWaitForIRQ got 0\r\nWaitForIRQData got 0\r\nLo the data:\r\n 01 A0 FF\r\n");
}

// Windows cannot make another thread (the address space is full): the
// wait is reported in the error box and is not listed, and the window goes on.
TEST_F(MainFormTest, WaitWhoseThreadCannotStartIsReportedAndNotListed)
{
    TMainForm& f = Shown();
    // Started the normal way, so that the failure below can be shown to leave a running wait
    // alone.
    SendMessageW(f.IRQWaitButton, BM_CLICK, 0, 0);
    // Put in place of the function that starts threads, it throws what the standard library throws
    // when the system has no room for another thread.
    f.StartThread = [](void (*)(void*), void*) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    ErrorBox box;
    AnswerNextErrorBox(box);
    SendMessageW(f.IRQWaitDataButton, BM_CLICK, 0, 0);
    // No pumping is needed: the click returns after the box has been read and closed.
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.text.rfind("Cannot start a wait thread", 0), 0u) << box.text;
    EXPECT_TRUE(box.stopIcon);
    // The failed wait must not stay in the list, where no report would ever take it out again.
    EXPECT_EQ(Text(f.WaitLabel), "Waiting:\r\nTWaitThread\r\n");
    ASSERT_EQ(WaitingThreads.size(), 1u);
    EXPECT_TRUE(fake::AwaitPendingWaits(1)); // the first wait still blocks in the library
}

} // namespace
