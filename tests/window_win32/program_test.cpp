// cardbench.exe as a process of its own, beside the stand-in LORVAN.dll:
// closing its window with waits pending ends it with exit code 0.

#include "control_ids.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <windows.h>

namespace {

using namespace cardbench::window_win32;

// Launches the program from the test's own directory and drives it purely through window messages,
// since its form lives in another process. The test polls the desktop's top-level windows until
// the form turns up, clicks its wait buttons, and polls the label until it lists the waits. Only
// then does it post the close and check how the process ended. One polling loop with a deadline
// serves both the search and the label check.
struct FormSearch {
    DWORD process;
    HWND form;
};

BOOL CALLBACK TakeForm(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<FormSearch*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    // Visible: shown once its controls are made and the cards surveyed.
    if (process == search->process && std::wstring(className) == kFormClass && IsWindowVisible(window)) {
        search->form = window;
        return FALSE;
    }
    return TRUE;
}

std::wstring ProgramBesideThisOne()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring program(path);
    // The separator is kept: C:\t\a.exe has its last one at index 4, so five characters, C:\t\, go
    // before the new name.
    return program.substr(0, program.find_last_of(L"\\/") + 1) + L"cardbench.exe";
}

std::wstring Text(HWND window)
{
    wchar_t text[256] = {};
    DWORD_PTR copied = 0;
    // WM_GETTEXT is sent because GetWindowTextW cannot read a control in another process. If the
    // send times out, the zeroed buffer yields an empty string.
    SendMessageTimeoutW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &copied);
    return text;
}

std::string Narrow(const std::wstring& text)
{
    std::string narrow;
    for (wchar_t c : text)
        narrow += c < 128 ? char(c) : '?';
    return narrow;
}

template <class Condition>
bool WaitFor(Condition condition, std::chrono::seconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Sleep(50);
    }
    return true;
}

TEST(CardbenchProgram, ClosingWithWaitsPendingExitsWithZero)
{
    std::wstring program = ProgramBesideThisOne();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(CreateProcessW(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &started));
    FormSearch search{started.dwProcessId, nullptr};
    const bool found = WaitFor([&] {
        EnumWindows(TakeForm, reinterpret_cast<LPARAM>(&search));
        return search.form != nullptr;
    }, std::chrono::seconds(60));
    // A failed ASSERT_TRUE returns from the test at once, so the process has to be ended first.
    if (!found)
        TerminateProcess(started.hProcess, 99);
    ASSERT_TRUE(found);

    const HWND panel1 = GetDlgItem(search.form, kPanel1);
    // Posted clicks return immediately and are taken in order, which fixes the order of the
    // label's lines.
    for (int click = 0; click < 3; ++click)
        PostMessageW(GetDlgItem(panel1, kIRQWaitButton), BM_CLICK, 0, 0);
    PostMessageW(GetDlgItem(panel1, kIRQWaitDataButton), BM_CLICK, 0, 0);
    const HWND label = GetDlgItem(panel1, kWaitLabel);
    EXPECT_TRUE(WaitFor([&] { return Text(label) == L"Waiting:\r\nTWaitThread\r\nTWaitThread\r\nTWaitThread\r\nTWaitDataThread\r\n"; },
                        std::chrono::seconds(30)))
        << "label: " << Narrow(Text(label));

    PostMessageW(search.form, WM_CLOSE, 0, 0);
    const DWORD ended = WaitForSingleObject(started.hProcess, 30000);
    if (ended != WAIT_OBJECT_0)
        TerminateProcess(started.hProcess, 99);
    EXPECT_EQ(ended, WAIT_OBJECT_0) << "cardbench.exe did not end after its window closed";
    // After a forced end this reads 99, or STILL_ACTIVE (259) if termination is unfinished, so
    // neither passes for 0.
    DWORD exitCode = 99;
    GetExitCodeProcess(started.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
}

} // namespace
