#include "wait_report_pump.h"

#include "report_hand_over.h"

#include <QCoreApplication>
#include <QEvent>

namespace cardbench {

namespace {

QEvent::Type RunReportsEvent()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace

WaitReportPump::WaitReportPump(QObject* parent) : QObject(parent)
{
    RunReportsEvent(); // registered here, on the main thread, not by a worker
}

// Posting an event is what a queued call does; posting it directly keeps the
// worker out of Qt's method lookup. Workers call this with the hand-over's
// lock held, and the owner closes the channel before the pump goes, so the
// pump cannot go while a worker is in here.
void WaitReportPump::Wake()
{
    if (wakePosted_.exchange(true))
        return;
    try {
        QCoreApplication::postEvent(this, new QEvent(RunReportsEvent()));
    } catch (...) {
        wakePosted_ = false;
        throw;
    }
}

// The wake-up is the only event the pump receives, so it is not even read.
// That keeps ThreadSanitizer, which cannot see Qt's own locks, from taking
// it for a race: a worker made the event while holding the hand-over's lock,
// and nothing it wrote is touched here before RunQueuedReports takes that
// lock.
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
