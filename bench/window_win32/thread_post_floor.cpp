/*
 * Measures how long a bare Win32 program takes to wake many blocked threads and show one line from
 * each in an edit control. One Floor on the caller's stack is shared by all: threads get it as
 * their argument, the window keeps it in its user data. Each thread counts itself in, waits for
 * the release, posts a line and waits again until the time is taken. The calling thread creates
 * the window and so must pump its messages; it joins every started thread before the Floor goes
 * away.
 */
#include "thread_post_floor.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr UINT kLineMessage = WM_APP + 7;
// Each thread reserves 1 MB of stack, as the window's wait threads do.
constexpr SIZE_T kStackReserve = 1 << 20;

// blocked is raised by many threads and needs the interlocked increment. appended is touched only
// by the thread that owns the window, so a plain int will do.
struct Floor {
    HANDLE release = nullptr;
    HANDLE measured = nullptr;
    HWND window = nullptr;
    HWND edit = nullptr;
    int appended = 0;
    volatile LONG blocked = 0;
};

DWORD WINAPI BlockThenPost(void* context)
{
    auto* floor = static_cast<Floor*>(context);
    InterlockedIncrement(&floor->blocked);
    WaitForSingleObject(floor->release, INFINITE);
    auto* line = new std::wstring(L"WaitForIRQ got 0\r\n");
    // A posted line belongs to FloorProcedure, which deletes it; only after a failed post is it
    // still owned here.
    if (!PostMessageW(floor->window, kLineMessage, 0, reinterpret_cast<LPARAM>(line)))
        delete line;
    // Ended only once the figure is taken: the window's wait threads do not
    // end either (they are kept for the next waits), and ending a thread is
    // costly under emulation.
    WaitForSingleObject(floor->measured, INFINITE);
    return 0;
}

LRESULT CALLBACK FloorProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The pointer is stored as early as possible, yet a message can arrive before this one, hence
    // the null check below. WM_NCCREATE still goes on to DefWindowProcW, whose result lets the
    // creation continue.
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* floor = reinterpret_cast<Floor*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == kLineMessage && floor) {
        auto* line = reinterpret_cast<std::wstring*>(lParam);
        const int end = GetWindowTextLengthW(floor->edit);
        // An empty selection at the end turns the replacement that follows into an append.
        SendMessageW(floor->edit, EM_SETSEL, end, end);
        SendMessageW(floor->edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line->c_str()));
        delete line;
        ++floor->appended;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

double ThreadsPostingToAnEdit(int threads)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = FloorProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ThreadPostFloor";
    RegisterClassW(&windowClass);
    Floor floor;
    // Both events are manual-reset, so a single SetEvent frees every waiting thread and not just
    // one.
    floor.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    floor.measured = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    floor.window = CreateWindowExW(0, L"ThreadPostFloor", L"floor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                                   300, nullptr, nullptr, GetModuleHandleW(nullptr), &floor);
    floor.edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | WS_VSCROLL, 0, 0, 380, 260,
                                 floor.window, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(floor.edit, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);

    std::vector<HANDLE> started;
    for (int i = 0; i < threads; ++i) {
        // Without the reservation flag the size would be the memory committed at once for each
        // thread, not just address space.
        const HANDLE thread = CreateThread(nullptr, kStackReserve, BlockThenPost, &floor,
                                           STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (thread)
            started.push_back(thread);
    }
    if (int(started.size()) != threads)
        std::printf("(floor: only %zu of %d threads started)\n", started.size(), threads);
    // Every thread blocked on the event (threads start slowly under
    // emulation), as the waits are pending in the driver before their release.
    while (floor.blocked < LONG(started.size()))
        Sleep(10);
    // A thread counts itself just before it waits, so the full count may come slightly early; the
    // pause covers that gap.
    Sleep(200);

    const auto released = Clock::now();
    SetEvent(floor.release);
    MSG message;
    // The count is tested before GetMessageW, so the loop does not block for a further message
    // after the last line. Comparing with the started threads keeps a failed start from hanging
    // it.
    while (floor.appended < int(started.size()) && GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    const double toLast = std::chrono::duration<double, std::milli>(Clock::now() - released).count();
    SetEvent(floor.measured);

    for (HANDLE thread : started) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    DestroyWindow(floor.window);
    CloseHandle(floor.release);
    CloseHandle(floor.measured);
    return toLast;
}
