/*
 * Adds lines at the end of an EDIT control by joining them first and inserting the whole text in
 * one step.
 */
#include "result_memo.h"

#include "memo_append.h"
#include "wide_text.h"

namespace cardbench {

void RaiseTextLimit(HWND memo)
{
    SendMessageW(memo, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
}

void AppendMemoLine(HWND memo, std::string_view line)
{
    AppendMemoLines(memo, {std::string(line)});
}

void AppendMemoLines(HWND memo, const std::vector<std::string>& lines)
{
    if (lines.empty())
        return;
    const LRESULT lastLine = SendMessageW(memo, EM_GETLINECOUNT, 0, 0) - 1;
    // EM_LINELENGTH wants a character index, not a line number, so the last line's start is looked
    // up first.
    const LRESULT lastLineStart = SendMessageW(memo, EM_LINEINDEX, WPARAM(lastLine), 0);
    std::size_t lastLineLength = std::size_t(SendMessageW(memo, EM_LINELENGTH, WPARAM(lastLineStart), 0));
    std::string added;
    for (const std::string& line : lines) {
        added += MemoAppendText(lastLineLength, line, "\r\n");
        lastLineLength = 0; // every appended line ends with its line break
    }
    const std::wstring text = Widen(added);
    const int end = GetWindowTextLengthW(memo);
    // An empty selection at the end makes EM_REPLACESEL insert without overwriting; FALSE keeps
    // the insertion out of the undo buffer.
    SendMessageW(memo, EM_SETSEL, WPARAM(end), LPARAM(end));
    SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(memo, EM_SCROLLCARET, 0, 0);
}

} // namespace cardbench
