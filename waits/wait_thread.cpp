#include "wait_thread.h"

#include "report_hand_over.h"
#include "waiting_list.h"
#include "waits_window.h"

#include <LORVAN.h>
#include <hex.h>

#include <stdexcept>
#include <system_error>

namespace cardbench {

// Listed before the thread runs, so its report can never come before its entry.
void TWaitThread::Start(std::unique_ptr<TWaitThread> wait, std::int32_t card,
                        ThreadStarter startThread)
{
    if (!ReportHandOver::IsOpen())
        throw std::logic_error("Interrupt waits cannot start: their reports have nowhere to go");
    TWaitThread* const listed = wait.get();
    listed->FCard = card;
    try {
        WaitingThreads.push_back(listed);
        UpdateWaitLabel();
        try {
            startThread(&TWaitThread::ThreadMain, listed);
        } catch (const std::system_error& error) {
            throw std::system_error(error.code(), "Cannot start a wait thread");
        }
    } catch (...) {
        // Nothing may stay listed that will never report.
        UnlistFailedWait(listed);
        throw;
    }
    wait.release(); // its thread owns it now
}

// The worker owns its wait: nothing else frees it, and once the report has
// run (or shutdown has begun) nothing else refers to it.
void TWaitThread::ThreadMain(void* listed) noexcept
{
    const std::unique_ptr<TWaitThread> wait(static_cast<TWaitThread*>(listed));
    try {
        wait->Execute();
    } catch (...) {
        wait->FFailure = std::current_exception();
    }
    ReportHandOver::HandOver(*wait);
}

void TWaitThread::Execute()
{
    FResult = WaitForIRQ(FCard);
}

void TWaitThread::ShowResult()
{
    if (WaitsWindow* window = ReportHandOver::Window())
        window->AppendResultLine("WaitForIRQ got " + FormatUnsigned(FResult));
    RemoveFromWaitList();
}

void TWaitThread::RemoveFromWaitList()
{
    EraseFromWaitList(this);
    UpdateWaitLabel();
}

} // namespace cardbench
