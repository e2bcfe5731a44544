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

} // namespace cardbench
