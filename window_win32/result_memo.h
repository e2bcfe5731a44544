#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

namespace cardbench {

// ResultMemo, a multi-line EDIT: its text limit raised from the default of
// about 32K characters, so that no report is ever refused.
void RaiseTextLimit(HWND memo);

// Appends the lines after the last one, starting a new line after an
// unfinished one the operator typed, and scrolls the last into view. Each
// change of a visible EDIT's text costs about the same however much it
// adds (wine measures the whole text again), so lines that arrive together
// go in as one.
void AppendMemoLines(HWND memo, const std::vector<std::string>& lines);
void AppendMemoLine(HWND memo, std::string_view line);

} // namespace cardbench
