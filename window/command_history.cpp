#include "command_history.h"

#include "port_command.h"

namespace cardbench {

void RunIOCommand(std::string_view text, HistoryList& history)
{
    const std::string answer = ExecutePortCommand(text);
    const int row = history.Append(answer);
    // Selecting the new line brings it into view; the selection then goes,
    // so that no history line stays selected.
    history.Select(row);
    history.ClearSelection();
}

void RunSelectedHistoryLine(HistoryList& history)
{
    const std::optional<std::string> line = history.SelectedLine();
    if (!line)
        return;
    history.ClearSelection();
    RunIOCommand(*line, history);
}

} // namespace cardbench
