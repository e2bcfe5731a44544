#pragma once

#include <wait_threads.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>

#include <chrono>
#include <string>
#include <string_view>

// The two controls the waits write to, as the main window has them: a fixed
// label for the waiting list and a plain-text results pane. With the widgets
// left out it only counts, to show what the waits cost by themselves.
class BenchWindow : public QWidget, public cardbench::WaitsWindow {
public:
    BenchWindow();

    void AppendResultLine(std::string_view line) override;
    void SetWaitLabelCaption(std::string_view caption) override;
    void ReportWaitFailure(std::string_view message) override;

    void SetWidgetsUsed(bool used) { widgetsUsed_ = used; }
    int ResultLines() const { return resultLines_; }
    const std::string& Caption() const { return caption_; }
    int Failures() const { return failures_; }
    // When the caption last became "No Waiting".
    std::chrono::steady_clock::time_point LastEmptied() const { return lastEmptied_; }

private:
    QLabel label_;
    QPlainTextEdit results_;
    bool widgetsUsed_ = true;
    int resultLines_ = 0;
    int failures_ = 0;
    std::string caption_;
    std::chrono::steady_clock::time_point lastEmptied_;
};
