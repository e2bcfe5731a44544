/*
 * Takes the reports of the waits and counts result lines and failures, updating the label and
 * results pane only while widgets are in use.
 */
#include "bench_window.h"

#include <QVBoxLayout>

BenchWindow::BenchWindow()
{
    label_.setFixedSize(121, 81);
    label_.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label_.setWordWrap(false);
    label_.setText(QStringLiteral("No Waiting"));
    auto* layout = new QVBoxLayout(this);
    // The layout makes the window their parent, but as members they are destroyed before the
    // QWidget base deletes its children.
    layout->addWidget(&label_);
    layout->addWidget(&results_);
    resize(600, 400);
}

namespace {

QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

void BenchWindow::AppendResultLine(std::string_view line)
{
    ++resultLines_;
    if (widgetsUsed_)
        results_.appendPlainText(FromUtf8(line));
}

void BenchWindow::SetWaitLabelCaption(std::string_view caption)
{
    caption_ = caption;
    if (widgetsUsed_)
        label_.setText(FromUtf8(caption));
    // Stamped after setText(), so the measured time includes that call.
    if (caption == "No Waiting")
        lastEmptied_ = std::chrono::steady_clock::now();
}

void BenchWindow::ReportWaitFailure(std::string_view)
{
    ++failures_;
}
