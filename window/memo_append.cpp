/*
 * Builds the insertion in one string, with a leading break only when needed.
 */
#include "memo_append.h"

namespace cardbench {

std::string MemoAppendText(std::size_t lastLineLength, std::string_view line, std::string_view lineBreak)
{
    std::string text;
    if (lastLineLength > 0)
        text += lineBreak;
    text += line;
    text += lineBreak;
    return text;
}

} // namespace cardbench
