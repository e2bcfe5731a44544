/*
 * Stores what the waits send, then calls the matching hook if one is set.
 */
#include "recording_window.h"

void RecordingWindow::AppendResultLine(std::string_view line)
{
    lines.emplace_back(line);
    // The hook's reference points into the vector, so appending another line may invalidate it.
    if (onLine)
        onLine(lines.back());
}

void RecordingWindow::SetWaitLabelCaption(std::string_view caption)
{
    captions.emplace_back(caption);
}

void RecordingWindow::ReportWaitFailure(std::string_view message)
{
    failures.emplace_back(message);
    if (onFailure)
        onFailure();
}

void RecordingWindow::Clear()
{
    lines.clear();
    captions.clear();
    failures.clear();
    onLine = nullptr;
    onFailure = nullptr;
}
