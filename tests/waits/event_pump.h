#pragma once

#include <chrono>
#include <functional>

// Runs an event loop until done() holds or the time-out passes; returns
// done(). Reports handed over by wait threads run in here.
bool PumpEventsUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5));
