/*
 * Carries out the command history's operations as messages to a list box, converting text between
 * narrow and wide at this boundary; the list box itself holds all the lines and the selection.
 */
#include "history_list_box.h"

#include "wide_text.h"

#include <stdexcept>

namespace cardbench {

int HistoryListBox::Append(std::string_view line)
{
    const LRESULT row = SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(line).c_str()));
    if (row == LB_ERR || row == LB_ERRSPACE)
        throw std::runtime_error("Unable to insert a line");
    return int(row);
}

// Programmatic selection sends no LBN_ notification: neither step is a click.
void HistoryListBox::Select(int row)
{
    SendMessageW(list_, LB_SETCURSEL, WPARAM(row), 0);
}

void HistoryListBox::ClearSelection()
{
    // Row -1 is the list box's way of asking for no selection.
    SendMessageW(list_, LB_SETCURSEL, WPARAM(-1), 0);
}

std::optional<std::string> HistoryListBox::SelectedLine() const
{
    const LRESULT row = SendMessageW(list_, LB_GETCURSEL, 0, 0);
    if (row == LB_ERR)
        return std::nullopt;
    // LB_GETTEXT also writes a terminating null, hence the extra character; the resize then trims
    // the text to the count copied.
    std::wstring text(std::size_t(SendMessageW(list_, LB_GETTEXTLEN, WPARAM(row), 0)) + 1, L'\0');
    text.resize(std::size_t(SendMessageW(list_, LB_GETTEXT, WPARAM(row), reinterpret_cast<LPARAM>(text.data()))));
    return Narrow(text);
}

} // namespace cardbench
