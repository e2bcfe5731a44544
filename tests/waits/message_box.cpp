/*
 * Keeps a modal box open while a 1 ms timer, served by the box's own loop, polls the condition.
 */
#include "message_box.h"

#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTimer>

bool ShowMessageBoxUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Waits_tests"),
                    QStringLiteral("Something failed."), QMessageBox::Ok);
    QDeadlineTimer deadline(timeout);
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &box, [&] {
        if (done() || deadline.hasExpired())
            box.done(QMessageBox::Ok);
    });
    poll.start();
    box.exec();
    // Closing the box by hand ends exec() too, so the condition decides the result.
    return done();
}
