#pragma once

#include <windows.h>

// A context menu of another process's control, opened and answered from
// outside: the keyboard's way (WM_CONTEXTMENU with no mouse place), then
// the menu's own keys, which its modal loop takes from the thread's queue.

// Asks the control for its context menu; the control's own selection says
// which line it is about.
void RequestContextMenu(HWND control);

// The open popup menu of the control's thread, or nullptr.
HWND OpenMenuOf(HWND control);

// Chooses the item at index, as Down presses and Enter would.
void ChooseMenuItem(HWND menuWindow, int index);
