#pragma once

#include "report_pump.h"

#include <QObject>

namespace cardbench {

// The Qt side of the waits' report pump (ReportPump): its message is an
// event posted to this object, and the reports run when Qt's loop delivers
// it. The pump's owner opens the report channel with Wake, and closes it
// before the pump goes.
class WaitReportPump : public QObject {
public:
    explicit WaitReportPump(QObject* parent = nullptr);

    // Any thread. Has the loop run the reports at its next turn; at most one
    // wake-up event is waiting at a time.
    void Wake() { pump_.Wake(); }

protected:
    void customEvent(QEvent* event) override;

private:
    ReportPump pump_;
};

} // namespace cardbench
