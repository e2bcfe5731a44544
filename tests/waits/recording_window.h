#pragma once

#include <wait_threads.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Stands in for the main window: keeps every line, caption and failure the
// waits send it, and lets a test act when one arrives.
class RecordingWindow : public cardbench::WaitsWindow {
public:
    void AppendResultLine(std::string_view line) override;
    void SetWaitLabelCaption(std::string_view caption) override;
    void ReportWaitFailure(std::string_view message) override;

    void Clear();
    std::string Caption() const { return captions.empty() ? std::string() : captions.back(); }

    std::vector<std::string> lines;
    std::vector<std::string> captions;
    std::vector<std::string> failures;

    std::function<void(const std::string&)> onLine;
    // Runs after the failure is recorded, as the window's error box would.
    std::function<void()> onFailure;
};
