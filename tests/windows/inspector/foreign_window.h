#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

// Reading a window of another process (same wineserver): every message is
// sent with a time-out, so that a hung program fails the check instead of
// hanging it.

// The text of a window or control (WM_GETTEXT); empty if it does not answer.
std::wstring WindowText(HWND window);

// A list box's lines (LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT).
int ListCount(HWND list);
std::wstring ListLine(HWND list, int index);

// Polls condition every 20 ms until it holds or the time is up.
bool AwaitCondition(std::chrono::milliseconds timeout, const std::function<bool()>& condition);
