#pragma once

#include <wait_threads.h>

#include <functional>
#include <string>
#include <vector>

// Stands in for the main window: keeps every line, caption and failure the
// waits send it, and lets a test act when one arrives.
class RecordingWindow : public cardbench::WaitsWindow {
public:
    void AppendResultLine(const QString& line) override;
    void SetWaitLabelCaption(const QString& caption) override;
    void ReportWaitFailure(const std::exception& error) override;

    void Clear();
    QString Caption() const { return captions.empty() ? QString() : captions.back(); }

    std::vector<QString> lines;
    std::vector<QString> captions;
    std::vector<std::string> failures;

    std::function<void(const QString&)> onLine;
    // Runs after the failure is recorded, as the window's error box would.
    std::function<void()> onFailure;
};
