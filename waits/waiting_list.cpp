/*
 * Keeps the list of pending waits and the label text drawn from it. The caption is rebuilt from
 * the whole list each time, so callers change the list first and refresh the label afterwards.
 */
#include "waiting_list.h"

#include "report_hand_over.h"
#include "wait_thread.h"
#include "waits_window.h"

#include <algorithm>

namespace cardbench {

std::vector<TWaitThread*> WaitingThreads;

std::string WaitLabelCaption()
{
    if (WaitingThreads.empty())
        return "No Waiting";
    // The label shows CR LF as a line break; every name ends with one.
    std::string caption = "Waiting:\r\n";
    for (const TWaitThread* wait : WaitingThreads) {
        caption += wait->ClassName();
        caption += "\r\n";
    }
    return caption;
}

void UpdateWaitLabel()
{
    if (WaitsWindow* window = ReportHandOver::Window())
        window->SetWaitLabelCaption(WaitLabelCaption());
}

void EraseFromWaitList(const TWaitThread* wait) noexcept
{
    std::erase(WaitingThreads, wait);
}

void UnlistFailedWait(const TWaitThread* wait) noexcept
{
    EraseFromWaitList(wait);
    // Building the caption can throw, and an exception leaving this noexcept function would end
    // the program.
    try {
        UpdateWaitLabel();
    } catch (...) {
    }
}

} // namespace cardbench
