#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cardbench {

// ResultMemo's lines each end with a line break, so a line is appended
// directly after the last one. When the operator has left an unfinished last
// line (typed text with no line break after it, lastLineLength > 0), the new
// line starts below it. Returns the text to insert at the very end; the
// line break is the control's own ("\n" or "\r\n").
std::string MemoAppendText(std::size_t lastLineLength, std::string_view line, std::string_view lineBreak);

} // namespace cardbench
