#pragma once

#include <string>
#include <string_view>

#include <windows.h>

namespace cardbench {

// The core speaks UTF-8; Windows' controls speak UTF-16.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

// A control's whole text, and its text set as a whole.
std::string TextOf(HWND window);
void SetText(HWND window, std::string_view text);

} // namespace cardbench
