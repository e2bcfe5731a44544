#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cardbench {

// IOList as the command history sees it: a list of lines that only grows.
class HistoryList {
public:
    // Adds the line at the end and returns its row. Throws
    // std::runtime_error("Unable to insert a line") when the list is full.
    virtual int Append(std::string_view line) = 0;
    // Selects the row, scrolling it into view; not a click on the list.
    virtual void Select(int row) = 0;
    // No row stays selected; not a click either.
    virtual void ClearSelection() = 0;
    // The selected line, if any.
    virtual std::optional<std::string> SelectedLine() const = 0;

protected:
    ~HistoryList() = default;
};

// Executes the port command and keeps its answer at the end of the history,
// scrolled into view and unselected. A number that fails conversion throws
// before anything is added: the error leaves the handler and the history
// stays as it was.
void RunIOCommand(std::string_view text, HistoryList& history);

// A double click on the history: the selected line is run again, whole, and
// is left in place and unselected. With no line selected nothing happens.
void RunSelectedHistoryLine(HistoryList& history);

} // namespace cardbench
