#pragma once

#include <QEventLoop>

#include <chrono>
#include <functional>

// Runs an event loop until done() holds or the time-out passes; returns
// done(). Reports handed over by wait threads run in here. A modal message
// box runs the same kind of loop with QEventLoop::DialogExec.
bool PumpEventsUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5),
                     QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
