// A close of the console while a watch runs, on Windows. No program can
// send a console's close, and wine delivers none, so each death test's
// child plays Windows' part: it calls the handler cardbench-cli registers
// on a thread of its own and, once the handler returns, ends the process
// as Windows does (STATUS_CONTROL_C_EXIT). What is tested is the handler
// and the exit race; that the watch loop then stops and writes its summary
// is the Ctrl-C path, the same stop flag, tested with the program.

#include "console_control_windows.h"
#include "standard_io.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using namespace cardbench::cli;

constexpr UINT kEndedByWindows = 0xC000013A; // STATUS_CONTROL_C_EXIT

std::atomic<bool> stop{false};

// Windows' part: the handler on a thread of its own, the process ended
// when it returns.
void CloseTheConsole()
{
    std::thread([] {
        OnConsoleControl(CTRL_CLOSE_EVENT);
        TerminateProcess(GetCurrentProcess(), kEndedByWindows);
    }).detach();
}

// A run that sees the stop, takes a while over its summary, and exits 0.
[[noreturn]] void WatchUntilStopped(DWORD summaryMs)
{
    CatchStopSignals(stop);
    CloseTheConsole();
    while (!stop.load())
        Sleep(1);
    Sleep(summaryMs);
    std::fputs("cardbench-cli: watched 300>00: 10 reads, 0 changes\n", stderr);
    std::fflush(stderr);
    std::exit(0);
}

// A run that never ends by itself.
[[noreturn]] void NeverEnding()
{
    CatchStopSignals(stop);
    CloseTheConsole();
    for (;;)
        Sleep(100);
}

TEST(ConsoleClose, TheRunWritesItsSummaryAndExitsWithItsOwnStatus)
{
    EXPECT_EXIT(WatchUntilStopped(300), testing::ExitedWithCode(0), "watched 300>00: 10 reads");
}

TEST(ConsoleClose, ARunThatDoesNotEndIsEndedByWindowsAfterTheGrace)
{
    EXPECT_EXIT(NeverEnding(), testing::ExitedWithCode(int(kEndedByWindows)), "");
}

// Ctrl-C and Ctrl-Break only ask the run to stop.
TEST(ConsoleClose, CtrlCAndCtrlBreakReturnAtOnce)
{
    CatchStopSignals(stop);
    for (DWORD event : {DWORD(CTRL_C_EVENT), DWORD(CTRL_BREAK_EVENT)}) {
        stop = false;
        EXPECT_TRUE(OnConsoleControl(event));
        EXPECT_TRUE(stop.load());
    }
    stop = false;
    EXPECT_FALSE(OnConsoleControl(CTRL_LOGOFF_EVENT));
    EXPECT_FALSE(stop.load());
}

} // namespace
