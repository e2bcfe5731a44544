#pragma once

#include <functional>

#include <windows.h>

namespace cardbench {

// Runs a context menu at a screen point and returns the command chosen, or
// 0. Tests replace it (SetPopupMenuRunner) to see the menu and choose.
using PopupMenuRunner = std::function<UINT(HMENU menu, HWND owner, POINT at)>;
UINT RunPopupMenu(HMENU menu, HWND owner, POINT at);
// An empty runner restores TrackPopupMenu; returns the one it replaced.
PopupMenuRunner SetPopupMenuRunner(PopupMenuRunner runner);

// Where a context menu asked for by WM_CONTEXTMENU goes: the point it came
// with, or for the keyboard (-1, -1) the place given.
POINT ContextMenuPoint(LPARAM lParam, POINT keyboardPlace);

} // namespace cardbench
