#pragma once

#include <string>

// A window's text as one line of the inspector's report: UTF-8, with a
// backslash, CR and LF written as \\, \r and \n, so that a multi-line
// control's text stays on one line and its line breaks stay visible.
std::string PrintableText(const std::wstring& text);
