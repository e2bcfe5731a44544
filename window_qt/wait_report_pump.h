#pragma once

#include <QObject>

#include <atomic>

namespace cardbench {

// Runs the interrupt waits' reports on Qt's event loop. A worker's wake-up
// (Wake) posts an event to the pump; when the loop delivers it, modal loops
// included and never in the middle of another handler, the reports handed
// over run there, a slice at a time. The pump's owner opens the report
// channel with Wake, and closes it before the pump goes.
class WaitReportPump : public QObject {
public:
    explicit WaitReportPump(QObject* parent = nullptr);

    // Any thread. Has the loop run the reports at its next turn; at most one
    // wake-up event is waiting at a time.
    void Wake();

protected:
    void customEvent(QEvent* event) override;

private:
    std::atomic<bool> wakePosted_{false};
};

} // namespace cardbench
