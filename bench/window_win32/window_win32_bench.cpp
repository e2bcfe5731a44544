// Figures of the Win32 window, each a ratio against a floor measured in the
// same run or a time with its count:
//   - one IOList append (the history rule's part: add, select, clear) at
//     100,000 lines against the same at 1,000 lines;
//   - Enter-to-answer in the history (Enter posted to IOEdit, as the
//     keyboard gives it, to the answer's line) with 16 reads watched at
//     interval 0, against the same with no Watch window, runs alternating,
//     medians; and the CPU time of 3 s with the Watch window open at
//     interval 0 once its last row is stopped, against the form alone;
//   - 1,000 pending waits released at once by the driver: the time from the
//     release to the last report in ResultMemo, against the floor of a
//     minimal program (1,000 threads blocked on one event, each posting one
//     line to the main thread, which appends it to a multi-line edit),
//     measured before it in the same run.

#include "history_list_box.h"
#include "wide_text.h"
#include "lorvan_fake.h"
#include "main_form.h"
#include "thread_post_floor.h"
#include "wait_threads.h"
#include "watch_window.h"

#include <algorithm>
#include <vector>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using namespace cardbench;
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void PumpPending()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Average cost of one history append once the list holds `lines` lines.
double AppendCostAt(HWND list, int lines, int samples)
{
    HistoryListBox history(list);
    // Filled without redrawing: only the measured appends draw.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    const auto fillStart = Clock::now();
    while (SendMessageW(list, LB_GETCOUNT, 0, 0) < lines)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"300>7F"));
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    std::printf("(filled to %d lines in %.0f ms)\n", lines, Milliseconds(Clock::now() - fillStart));
    const auto start = Clock::now();
    for (int i = 0; i < samples; ++i) {
        history.Select(history.Append("300>7F"));
        history.ClearSelection();
    }
    return Milliseconds(Clock::now() - start) / samples;
}

// Median milliseconds from a posted Enter in IOEdit to the answer's line.
double MedianEnterToAnswer(TMainForm& form, int commands)
{
    std::vector<double> times;
    SetWindowTextW(form.IOEdit, L"300>00");
    for (int i = 0; i < commands; ++i) {
        const LRESULT before = SendMessageW(form.IOList, LB_GETCOUNT, 0, 0);
        const auto start = Clock::now();
        PostMessageW(form.IOEdit, WM_KEYDOWN, VK_RETURN, 1);
        while (SendMessageW(form.IOList, LB_GETCOUNT, 0, 0) == before) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
            PumpPending();
        }
        times.push_back(Milliseconds(Clock::now() - start));
    }
    std::nth_element(times.begin(), times.begin() + commands / 2, times.end());
    return times[std::size_t(commands / 2)];
}

double ProcessCpuMilliseconds();

// CPU milliseconds the process takes in three seconds of running its
// messages (the process times count in steps of 10 ms or so).
double IdleCpuMilliseconds()
{
    const double before = ProcessCpuMilliseconds();
    const auto end = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < end) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        PumpPending();
    }
    return ProcessCpuMilliseconds() - before;
}

double ProcessCpuMilliseconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto ticks = [](const FILETIME& t) { return (std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return double(ticks(kernel) + ticks(user)) / 1e4;
}

void WatchFigures()
{
    constexpr int kCommands = 300, kRuns = 3, kRows = 16;
    std::vector<double> bare, watched;
    double idleFloor = 0;
    for (int run = 0; run < kRuns; ++run) {
        {
            TMainForm form;
            form.Show(SW_SHOWNORMAL);
            PumpPending();
            bare.push_back(MedianEnterToAnswer(form, kCommands));
            if (run + 1 == kRuns)
                idleFloor = IdleCpuMilliseconds();
        }
        TMainForm form;
        form.Show(SW_SHOWNORMAL);
        WatchWindow& watch = form.OpenWatch();
        for (int row = 0; row < kRows; ++row) {
            wchar_t read[16];
            wsprintfW(read, L"3%02X>00", row);
            watch.Watch(Narrow(read));
        }
        SetWindowTextW(watch.IntervalEdit, L"0");
        ShowWindow(watch.Handle(), SW_SHOWNOACTIVATE);
        PumpPending();
        watched.push_back(MedianEnterToAnswer(form, kCommands));
        if (run + 1 == kRuns) {
            while (watch.Table().RowCount() > 0) {
                ListView_SetItemState(watch.Rows, 0, LVIS_SELECTED, LVIS_SELECTED);
                watch.StopSelected();
            }
            std::printf("3 s at interval 0 with no row: %.0f ms of CPU, against %.0f ms with no Watch "
                        "window\n",
                        IdleCpuMilliseconds(), idleFloor);
        }
    }
    std::sort(bare.begin(), bare.end());
    std::sort(watched.begin(), watched.end());
    const double floor = bare[kRuns / 2], withWatch = watched[kRuns / 2];
    std::printf("Enter to answer: %.3f ms with no watch, %.3f ms with %d reads watched at interval 0: %.2fx "
                "(goal <= 1.5x)\n",
                floor, withWatch, kRows, withWatch / floor);
}

} // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IONBF, 0); // each figure as soon as it is measured
    fake::Reset();
    fake::SetRecording(false);
    {
        TMainForm form;
        form.Show(SW_SHOWNORMAL);
        PumpPending();
        const int samples = 1000;
        const double atThousand = AppendCostAt(form.IOList, 1000, samples);
        const double atHundredThousand = AppendCostAt(form.IOList, 100000, samples);
        std::printf("IOList append: %.4f ms at 1,000 lines, %.4f ms at 100,000 lines: %.2fx (goal <= 2x)\n",
                    atThousand, atHundredThousand, atHundredThousand / atThousand);
    }
    // Before the thousand waits: after their threads wine's 32-bit address
    // space is at times too fragmented for the next window (an assertion in
    // its virtual memory code ends the process).
    WatchFigures();
    const int waits = 1000;
    // First, while no wait thread holds a stack: the floor's threads end
    // and free theirs before the form's come.
    const double floor = ThreadsPostingToAnEdit(waits);
    std::printf("floor, %d threads posting to an edit: %.0f ms\n", waits, floor);
    double toLast = 0;
    {
        TMainForm form;
        form.Show(SW_SHOWNORMAL);
        for (int i = 0; i < waits; ++i)
            SendMessageW(form.IRQWaitButton, BM_CLICK, 0, 0);
        if (!fake::AwaitPendingWaits(waits, std::chrono::seconds(300))) {
            std::printf("only %zu of %d waits pending\n", fake::PendingWaits(), waits);
            return 1;
        }
        PumpPending();
        const auto released = Clock::now();
        fake::ReleaseAllWaits(0, 0);
        while (!WaitingThreads.empty()) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            PumpPending();
        }
        toLast = Milliseconds(Clock::now() - released);
        std::string results(std::size_t(GetWindowTextLengthW(form.ResultMemo)) + 1, '\0');
        GetWindowTextA(form.ResultMemo, results.data(), int(results.size()));
        std::size_t reported = 0;
        for (std::size_t at = results.find("WaitForIRQ got 0"); at != std::string::npos;
             at = results.find("WaitForIRQ got 0", at + 1))
            ++reported;
        std::printf("%d waits released at once: %zu reported, %.0f ms from the release to the last report\n", waits,
                    reported, toLast);
    }
    std::printf("the waits against the floor: %.2fx (goal <= 1.5x)\n", toLast / floor);
    return 0;
}
