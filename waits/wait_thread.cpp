#include "wait_threads.h"

#include "attached_window.h"
#include "detached_thread.h"
#include "report_hand_over.h"

#include <LORVAN.h>
#include <hex.h>

namespace cardbench {

// Listed before the thread runs, so its report can never come before its entry.
void TWaitThread::Start(TWaitThread* thread, std::int32_t card)
{
    try {
        ReportHandOver::OpenChannel();
        thread->FCard = card;
        WaitingThreads.push_back(thread);
        UpdateWaitLabel();
        StartDetachedThread(&TWaitThread::ThreadMain, thread);
    } catch (...) {
        // Nothing may stay listed that will never report.
        UnlistFailedWait(thread);
        delete thread;
        throw;
    }
}

// The worker owns its wait: nothing else frees it, and once the report has
// run (or shutdown has begun) nothing else refers to it.
void* TWaitThread::ThreadMain(void* arg)
{
    auto* thread = static_cast<TWaitThread*>(arg);
    NameThisThread("cardbench-wait");
    try {
        thread->Execute();
    } catch (...) {
        thread->FFailure = std::current_exception();
    }
    ReportHandOver::HandOver(*thread);
    delete thread;
    return nullptr;
}

void TWaitThread::Execute()
{
    FResult = WaitForIRQ(FCard);
}

void TWaitThread::ShowResult()
{
    if (WaitsWindow* window = AttachedWaitsWindow())
        window->AppendResultLine(QStringLiteral("WaitForIRQ got ")
                                 + QString::fromStdString(FormatUnsigned(FResult)));
    RemoveFromWaitList();
}

void TWaitThread::RemoveFromWaitList()
{
    EraseFromWaitList(this);
    UpdateWaitLabel();
}

} // namespace cardbench
