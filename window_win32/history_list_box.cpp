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

int ListBoxRowAt(HWND list, POINT at)
{
    RECT client{};
    GetClientRect(list, &client);
    if (!PtInRect(&client, at))
        return -1;
    const LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
    const LRESULT height = SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    if (top == LB_ERR || height == LB_ERR || height <= 0 || count == LB_ERR)
        return -1;
    const LRESULT row = top + at.y / height;
    return row < count ? int(row) : -1;
}

} // namespace cardbench
