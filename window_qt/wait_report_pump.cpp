#include "wait_report_pump.h"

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

// Posting an event is what a queued call does; posting it directly keeps the
// worker out of Qt's method lookup. Workers wake the pump with the
// hand-over's lock held, and the owner closes the channel before the pump
// goes, so the pump cannot go while a worker is posting.
WaitReportPump::WaitReportPump(QObject* parent)
    : QObject(parent), pump_([this] { QCoreApplication::postEvent(this, new QEvent(RunReportsEvent())); })
{
    RunReportsEvent(); // registered here, on the main thread, not by a worker
}

// The wake-up is the only event the pump receives, so it is not even read.
// That keeps ThreadSanitizer, which cannot see Qt's own locks, from taking
// it for a race: a worker made the event while holding the hand-over's lock,
// and nothing it wrote is touched here before the reports' slice takes that
// lock.
void WaitReportPump::customEvent(QEvent*)
{
    pump_.RunReports();
}

} // namespace cardbench
