#include "wait_report_pump.h"

#include "report_hand_over.h"

#include <stdexcept>

namespace cardbench {

void WaitReportPump::Wake()
{
    if (posted_.exchange(true))
        return;
    if (!PostMessageW(window_, kMessage, 0, 0)) {
        posted_ = false;
        throw std::runtime_error("The window's message queue is full");
    }
}

bool WaitReportPump::RunReports()
{
    // Cleared first: a report handed over from here on posts a new message.
    posted_ = false;
    if (!ReportHandOver::RunQueuedReports())
        return false;
    try {
        Wake();
        return true;
    } catch (...) {
        // No room to post the next turn: run the rest now rather than leave
        // their workers waiting for a wake-up that never comes.
        while (ReportHandOver::RunQueuedReports()) {
        }
        return false;
    }
}

} // namespace cardbench
