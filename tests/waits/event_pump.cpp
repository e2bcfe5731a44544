#include "event_pump.h"

#include <QDeadlineTimer>
#include <QTimer>

bool PumpEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                     QEventLoop::ProcessEventsFlags flags)
{
    if (done())
        return true;
    QDeadlineTimer deadline(timeout);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    poll.start();
    loop.exec(flags);
    return done();
}
