#pragma once

#include <functional>

#include <windows.h>

namespace cardbench {

class WatchWindow;

// The form's Watch window, made if none is open.
using OpenWatchWindow = std::function<WatchWindow&()>;

// WM_CONTEXTMENU on the form for the command history: a menu with "Watch"
// for a line that is a read's answer (the line under the pointer, or for the
// keyboard the selected one); other lines get no menu. Watch opens the
// form's Watch window, or adds to it. False if the message is not for the
// history.
bool OfferHistoryWatchMenu(HWND form, HWND history, WPARAM wParam, LPARAM lParam, const OpenWatchWindow& open);

} // namespace cardbench
