#pragma once

#include "command_history.h"

#include <windows.h>

namespace cardbench {

// IOList, a LISTBOX, as the shared command history rule sees it.
class HistoryListBox : public HistoryList {
public:
    explicit HistoryListBox(HWND list) : list_(list) {}

    int Append(std::string_view line) override;
    void Select(int row) override;
    void ClearSelection() override;
    std::optional<std::string> SelectedLine() const override;

private:
    HWND list_;
};

// The line of a list box (of lines of one height) at a point in its client
// area, or -1 below the last line or outside the area. Counted in 32 bits
// from the top line shown: LB_ITEMFROMPOINT gives only 16 bits of the row,
// and the history grows past 65,535 lines in a long day.
int ListBoxRowAt(HWND list, POINT at);

} // namespace cardbench
