#include "report_pump.h"

namespace cardbench {

void ReportPump::Wake()
{
    if (posted_.exchange(true))
        return;
    try {
        post_();
    } catch (...) {
        posted_ = false;
        throw;
    }
}

bool ReportPump::RunReports()
{
    // Cleared first: a report handed over from here on posts a new message.
    posted_ = false;
    if (!runSlice_())
        return false;
    try {
        Wake();
        return true;
    } catch (...) {
        // No room to post the next turn: run the rest now rather than leave
        // their workers waiting for a wake-up that never comes.
        while (runSlice_()) {
        }
        return false;
    }
}

} // namespace cardbench
