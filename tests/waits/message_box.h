#pragma once

#include <chrono>
#include <functional>

// Opens a modal message box, as the window's error report does, and keeps it
// open (its modal loop running) until done() holds or the time-out passes;
// returns done().
bool ShowMessageBoxUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5));
