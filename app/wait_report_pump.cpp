#include "wait_report_pump.h"

#include "report_hand_over.h"

#include <QCoreApplication>
#include <QEvent>

namespace cardbench {

WaitReportPump::WaitReportPump(QObject* parent)
    : QObject(parent), runReportsEvent_(QEvent::registerEventType())
{
}

// Posting an event is what a queued call does; posting it directly keeps the
// worker out of Qt's method lookup. The worker calls this with the
// hand-over's lock held, so the channel cannot close under it.
void WaitReportPump::Wake()
{
    if (wakePosted_.exchange(true))
        return;
    try {
        QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(runReportsEvent_)));
    } catch (...) {
        wakePosted_ = false;
        throw;
    }
}

// The pump receives no other custom event, so the event is not looked at:
// the worker that posted it wrote it under the hand-over's lock, and reading
// it only after RunQueuedReports has taken that lock keeps the order
// visible to ThreadSanitizer, which cannot see Qt's own locks.
void WaitReportPump::customEvent(QEvent*)
{
    // Cleared first: a report handed over from here on posts a new event.
    wakePosted_ = false;
    try {
        if (ReportHandOver::RunQueuedReports())
            Wake();
    } catch (...) {
        // No memory to post the next turn: run the rest now rather than
        // leave their workers waiting for a wake-up that never comes.
        while (ReportHandOver::RunQueuedReports()) {
        }
    }
}

} // namespace cardbench
