// The Win32 form's waits against the stand-in LORVAN.dll, whose cards raise
// their interrupt when port 1Fh of the card is written: reports arrive on
// the form's message loop, a thousand of them too, and the program closes
// with waits pending.

#include "form_driver.h"

#include "main_form.h"
#include "wait_threads.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace cardbench;
using namespace form_driver;

std::size_t Count(const std::string& text, const std::string& line)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

void Send(TMainForm& form, const wchar_t* command)
{
    SetWindowTextW(form.IOEdit, command);
    PressEnter(form.Handle(), form.IOEdit);
}

TEST(FormOnStandin, InterruptReleasesEveryWaitOnTheCardWithItsData)
{
    TMainForm form;
    form.Show(SW_SHOWNORMAL);
    SendMessageW(form.IRQWaitButton, BM_CLICK, 0, 0);
    SendMessageW(form.IRQWaitButton, BM_CLICK, 0, 0);
    SendMessageW(form.IRQWaitDataButton, BM_CLICK, 0, 0);
    EXPECT_EQ(Text(form.WaitLabel), "Waiting:\r\nTWaitThread\r\nTWaitThread\r\nTWaitDataThread\r\n");
    Send(form, L"31C<AA");
    Send(form, L"31D<BB");
    Send(form, L"31E<CC");
    Send(form, L"31F<01"); // raises card 0's interrupt
    ASSERT_TRUE(PumpUntil(form.Handle(), [] { return WaitingThreads.empty(); }));
    EXPECT_EQ(Text(form.WaitLabel), "No Waiting");
    const std::string results = Text(form.ResultMemo);
    EXPECT_EQ(Count(results, "WaitForIRQ got 0\r\n"), 2u) << results;
    EXPECT_EQ(Count(results, "WaitForIRQData got 0\r\nLo the data:\r\n AA BB CC\r\n"), 1u) << results;
}

// A thread per wait, each reserving 1 MB of the 32-bit address space.
TEST(FormOnStandin, AThousandWaitsPendAndAllReport)
{
    TMainForm form;
    form.Show(SW_SHOWNORMAL);
    SetWindowTextW(form.IRQCardEdit, L"1");
    for (int i = 0; i < 1000; ++i)
        SendMessageW(form.IRQWaitButton, BM_CLICK, 0, 0);
    ASSERT_EQ(WaitingThreads.size(), 1000u);
    // Six lines fit the label: the heading and the first five waits.
    EXPECT_EQ(Text(form.WaitLabel).substr(0, 23), "Waiting:\r\nTWaitThread\r\n");
    // One interrupt releases every wait already blocked in the library; a
    // thread that got there later waits for the next one.
    for (int raised = 0; raised < 60 && !WaitingThreads.empty(); ++raised) {
        Send(form, L"33F<01"); // raises card 1's interrupt
        PumpUntil(form.Handle(), [] { return WaitingThreads.empty(); }, std::chrono::seconds(2));
    }
    ASSERT_TRUE(WaitingThreads.empty());
    EXPECT_EQ(Text(form.WaitLabel), "No Waiting");
    EXPECT_EQ(Count(Text(form.ResultMemo), "WaitForIRQ got 0\r\n"), 1000u);
}

} // namespace
