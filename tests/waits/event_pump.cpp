/*
 * Polls the condition from a 1 ms timer inside a local event loop.
 */
#include "event_pump.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

bool PumpEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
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
    loop.exec();
    // Asked afresh, because the loop also quits when the deadline has expired.
    return done();
}
