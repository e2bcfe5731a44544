#pragma once

#include <wait_threads.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>

#include <chrono>

// The two controls the waits write to, as the main window has them: a fixed
// label for the waiting list and a plain-text results pane. With the widgets
// left out it only counts, to show what the waits cost by themselves.
class BenchWindow : public QWidget, public cardbench::WaitsWindow {
public:
    BenchWindow();

    void AppendResultLine(const QString& line) override;
    void SetWaitLabelCaption(const QString& caption) override;

    void SetWidgetsUsed(bool used) { widgetsUsed_ = used; }
    int ResultLines() const { return resultLines_; }
    const QString& Caption() const { return caption_; }
    // When the caption last became "No Waiting".
    std::chrono::steady_clock::time_point LastEmptied() const { return lastEmptied_; }

private:
    QLabel label_;
    QPlainTextEdit results_;
    bool widgetsUsed_ = true;
    int resultLines_ = 0;
    QString caption_;
    std::chrono::steady_clock::time_point lastEmptied_;
};
