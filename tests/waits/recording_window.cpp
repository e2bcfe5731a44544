#include "recording_window.h"

void RecordingWindow::AppendResultLine(const QString& line)
{
    lines.push_back(line);
    if (onLine)
        onLine(line);
}

void RecordingWindow::SetWaitLabelCaption(const QString& caption)
{
    captions.push_back(caption);
}

void RecordingWindow::ReportWaitFailure(const std::exception& error)
{
    failures.emplace_back(error.what());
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
