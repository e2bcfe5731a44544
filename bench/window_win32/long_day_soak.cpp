// A long day at the Win32 window, on the stand-in LORVAN.dll: port commands
// typed with Enter (the key as the keyboard gives it, translated by the
// loop), and every fifth command a wait that the stand-in's timer (card 0,
// every 10 ms) releases. Figures after the first 10,000 commands are the
// baseline; the run's end is set against them:
//   - private bytes (or the working set), against the baseline plus what the added history lines
//     need themselves (see HistoryBytes);
//   - GDI and USER objects (GetGuiResources) and the process's threads;
//   - the time from Enter to the answer in the history, repaint included
//     (mean of the 1,000 commands after the baseline, and of the last 1,000).
//
//   wine build/windows-i686/bin/long_day_soak.exe [COMMANDS [BASELINE]]
//   (default 100,000 commands and so 20,000 waits, the baseline at 10,000)

#include "main_form.h"
#include "wait_threads.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

namespace {

using namespace cardbench;
using Clock = std::chrono::steady_clock;

void PumpPending(HWND form)
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!IsDialogMessageW(form, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

int Threads()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 thread{};
    thread.dwSize = sizeof thread;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &thread); more; more = Thread32Next(snapshot, &thread))
        count += thread.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return count;
}

// Private bytes; the working set where the system reports none (wine 8
// leaves PrivateUsage at 0).
double PrivateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                         sizeof counters);
    return double(counters.PrivateUsage ? counters.PrivateUsage : counters.WorkingSetSize);
}

// What the lines themselves need: 2 bytes a character, plus for each
// IOList line the list box's item and heap block (about 32 bytes).
double HistoryBytes(long ioListLines, long ioListChars, long memoChars)
{
    return double(ioListLines) * 32 + 2.0 * double(ioListChars + memoChars);
}

struct Sample {
    double privateBytes;
    DWORD gdiObjects, userObjects;
    int threads;
    long ioListLines, ioListChars, memoChars;
};

Sample Take(const TMainForm& form, long ioListChars)
{
    return {PrivateBytes(),
            GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS),
            GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS),
            Threads(),
            long(SendMessageW(form.IOList, LB_GETCOUNT, 0, 0)),
            ioListChars,
            long(GetWindowTextLengthW(form.ResultMemo))};
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const long commands = argc > 1 ? std::atol(argv[1]) : 100000;
    // A shorter day, where a full one takes too long (under emulation):
    // the baseline after that many commands instead.
    const long baselineAt = argc > 2 ? std::atol(argv[2]) : 10000;
    const int window = 1000;
    TMainForm form;
    form.Show(SW_SHOWNORMAL);
    const HWND handle = form.Handle();
    PumpPending(handle);

    const wchar_t* typed[] = {L"300<5A", L"300>00", L"1+4>00", L"320<01", L"0+2>00"};
    const auto enter = [&](const wchar_t* command) {
        SetWindowTextW(form.IOEdit, command);
        SetFocus(form.IOEdit);
        const auto start = Clock::now();
        PostMessageW(form.IOEdit, WM_KEYDOWN, VK_RETURN, 1);
        PostMessageW(form.IOEdit, WM_KEYUP, VK_RETURN, 0xC0000001);
        PumpPending(handle);
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    enter(L"31B<01"); // card 0's timer: an interrupt every 10 ms
    SetWindowTextW(form.IRQCardEdit, L"0");

    long ioListChars = 6;
    long waitsStarted = 0;
    double baselineEnter = 0, lastEnter = 0;
    Sample baseline{};
    const auto began = Clock::now();
    for (long i = 1; i <= commands; ++i) {
        const wchar_t* command = typed[i % 5];
        const double us = enter(command);
        ioListChars += long(wcslen(command));
        if (i % 5 == 0) {
            SendMessageW(form.IRQWaitButton, BM_CLICK, 0, 0);
            ++waitsStarted;
        }
        if (i > baselineAt && i <= baselineAt + window)
            baselineEnter += us / window;
        if (i > commands - window)
            lastEnter += us / window;
        if (i == baselineAt) {
            baseline = Take(form, ioListChars);
            std::printf("baseline after %ld commands: private %.1f MB, %lu GDI and %lu USER objects, %d threads\n",
                        i, baseline.privateBytes / 1e6, baseline.gdiObjects, baseline.userObjects,
                        baseline.threads);
        }
        if (i % 1000 == 0)
            std::printf("%ld commands, %ld waits started, %.0f s\n", i, waitsStarted,
                        std::chrono::duration<double>(Clock::now() - began).count());
    }
    // The last waits report at the timer's next ticks.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!WaitingThreads.empty() && Clock::now() < deadline) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        PumpPending(handle);
    }
    Sleep(300); // the last report lines flushed to ResultMemo
    PumpPending(handle);
    const Sample end = Take(form, ioListChars);

    const double need = HistoryBytes(end.ioListLines - baseline.ioListLines, end.ioListChars - baseline.ioListChars,
                                     end.memoChars - baseline.memoChars);
    std::printf("%ld commands, %ld waits started, %zu still pending, %.0f s\n", commands, waitsStarted,
                WaitingThreads.size(), std::chrono::duration<double>(Clock::now() - began).count());
    std::printf("private bytes: %.1f MB at the baseline, %.1f MB at the end; the added history needs %.1f MB:"
                " %.2fx of baseline + history (goal <= 1.1x)\n",
                baseline.privateBytes / 1e6, end.privateBytes / 1e6, need / 1e6,
                end.privateBytes / (baseline.privateBytes + need));
    std::printf("GDI objects %lu -> %lu, USER objects %lu -> %lu, threads %d -> %d (goal: each <= +2)\n",
                baseline.gdiObjects, end.gdiObjects, baseline.userObjects, end.userObjects, baseline.threads,
                end.threads);
    std::printf("Enter to answer: %.1f us after the baseline, %.1f us at the end: %.2fx (goal <= 1.5x)\n",
                baselineEnter, lastEnter, lastEnter / baselineEnter);
    return 0;
}
