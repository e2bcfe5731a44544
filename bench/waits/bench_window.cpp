#include "bench_window.h"

#include <QVBoxLayout>

BenchWindow::BenchWindow()
{
    label_.setFixedSize(121, 81);
    label_.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label_.setWordWrap(false);
    label_.setText(QStringLiteral("No Waiting"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(&label_);
    layout->addWidget(&results_);
    resize(600, 400);
}

void BenchWindow::AppendResultLine(const QString& line)
{
    ++resultLines_;
    if (widgetsUsed_)
        results_.appendPlainText(line);
}

void BenchWindow::SetWaitLabelCaption(const QString& caption)
{
    caption_ = caption;
    if (widgetsUsed_)
        label_.setText(caption);
    if (caption == QLatin1StringView("No Waiting"))
        lastEmptied_ = std::chrono::steady_clock::now();
}
