// The main window's taskbar entry, with a plain Win32 window standing in for
// the toolkit's: styled as Qt styles its top-level windows, and shown the way
// Qt shows them, which first resets the window's owner.

#include "taskbar_entry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using cardbench::TaskbarEntry;

constexpr wchar_t kWindowClass[] = L"cardbenchTestMainWindow";
int closeRequests = 0;

LRESULT CALLBACK TestWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        ++closeRequests; // counted, not obeyed: the test owns the window
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::wstring Text(HWND window)
{
    wchar_t text[64] = {};
    GetWindowTextW(window, text, 64);
    return text;
}

void RunPostedMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

LONG_PTR ExtendedStyle(HWND window)
{
    return GetWindowLongPtrW(window, GWL_EXSTYLE);
}

class TaskbarEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = TestWindowProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        RegisterClassExW(&windowClass); // once per process; later calls fail harmlessly
        window = CreateWindowExW(WS_EX_APPWINDOW, kWindowClass, L"MainForm",
                                 WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                                 100, 100, 400, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr) << "no window: wine needs a graphics driver (Graphics=null will do)";
        closeRequests = 0;
    }
    void TearDown() override
    {
        if (window)
            DestroyWindow(window);
    }

    // What Qt does on show: sets the owner from its own idea of the window's
    // parent (none), then calls ShowWindow.
    void ShowAsTheToolkitDoes()
    {
        SetWindowLongPtrW(window, GWLP_HWNDPARENT, 0);
        ShowWindow(window, SW_SHOWNORMAL);
        RunPostedMessages();
    }

    HWND window = nullptr;
};

TEST_F(TaskbarEntryTest, TheButtonBelongsToAnOwnerTitledWithTheApplicationTitle)
{
    const TaskbarEntry entry(L"cardbench", window);
    ShowAsTheToolkitDoes();
    const HWND owner = entry.Handle();
    ASSERT_NE(owner, nullptr);

    // The shell gives a button to a visible, unowned window that is not a
    // tool window, and to no owned window without WS_EX_APPWINDOW.
    EXPECT_EQ(Text(owner), L"cardbench");
    EXPECT_TRUE(IsWindowVisible(owner));
    EXPECT_EQ(GetWindow(owner, GW_OWNER), nullptr);
    EXPECT_FALSE(ExtendedStyle(owner) & WS_EX_TOOLWINDOW);
    EXPECT_EQ(GetWindow(window, GW_OWNER), owner) << "owned again after the toolkit reset the owner";
    EXPECT_FALSE(ExtendedStyle(window) & WS_EX_APPWINDOW);
    EXPECT_EQ(Text(window), L"MainForm") << "the window keeps its caption";
    RECT frame{};
    GetWindowRect(owner, &frame);
    EXPECT_EQ(frame.right - frame.left, 0) << "the owner never shows a frame";
    EXPECT_EQ(frame.bottom - frame.top, 0);
}

TEST_F(TaskbarEntryTest, MinimizingTheWindowMinimizesTheOwnerAndRestoringItBringsTheWindowBack)
{
    const TaskbarEntry entry(L"cardbench", window);
    ShowAsTheToolkitDoes();
    const HWND owner = entry.Handle();

    SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0); // the title bar's minimize button
    RunPostedMessages();
    EXPECT_TRUE(IsIconic(owner));
    EXPECT_FALSE(IsIconic(window)) << "no minimized stub of the window on the desktop";
    EXPECT_FALSE(IsWindowVisible(window)) << "hidden with its owner";

    SendMessageW(owner, WM_SYSCOMMAND, SC_RESTORE, 0); // a click on the taskbar button
    RunPostedMessages();
    EXPECT_FALSE(IsIconic(owner));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetWindow(window, GW_OWNER), owner);
}

TEST_F(TaskbarEntryTest, ActivatingTheOwnerActivatesTheWindowOrTheBoxInFrontOfIt)
{
    const TaskbarEntry entry(L"cardbench", window);
    ShowAsTheToolkitDoes();
    const HWND owner = entry.Handle();

    SetActiveWindow(owner);
    RunPostedMessages();
    EXPECT_EQ(GetActiveWindow(), window);

    // A modal error box: owned by the window, which is disabled meanwhile.
    const HWND box = CreateWindowExW(0, kWindowClass, L"cardbench", WS_POPUP | WS_CAPTION | WS_SYSMENU, 150, 150,
                                     200, 100, window, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(box, nullptr);
    ShowWindow(box, SW_SHOWNORMAL);
    EnableWindow(window, FALSE);
    SetActiveWindow(box);
    RunPostedMessages();

    SetActiveWindow(owner);
    RunPostedMessages();
    EXPECT_EQ(GetActiveWindow(), box);

    EnableWindow(window, TRUE);
    DestroyWindow(box);
}

TEST_F(TaskbarEntryTest, ClosingTheEntryClosesTheWindow)
{
    const TaskbarEntry entry(L"cardbench", window);
    ShowAsTheToolkitDoes();

    SendMessageW(entry.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); // the button's Close window
    RunPostedMessages();
    EXPECT_EQ(closeRequests, 1);
    EXPECT_TRUE(IsWindow(entry.Handle())) << "the window decides; the entry stays until then";
}

TEST_F(TaskbarEntryTest, TheWindowOutlivesItsEntryUnowned)
{
    HWND owner = nullptr;
    {
        const TaskbarEntry entry(L"cardbench", window);
        ShowAsTheToolkitDoes();
        owner = entry.Handle();
    }
    EXPECT_TRUE(IsWindow(window)) << "destroying an owner would destroy the windows it owns";
    EXPECT_FALSE(IsWindow(owner));
    EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);

    SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(window)) << "the window's own minimize works again";
}

} // namespace
