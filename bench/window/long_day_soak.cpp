// A long day at the Qt window, on the stand-in library: port commands typed
// with Enter, one after the other, and every fifth command a wait that the
// stand-in's timer (card 0, every 10 ms) releases. Figures after the first
// 10,000 commands are the baseline; the run's end is set against them:
//   - resident memory, against the baseline plus what the added history
//     lines need themselves, measured in fresh controls (MeasureHistoryNeed);
//   - the process's threads, each time once the waits have all reported
//     (Quiet);
//   - the time from Enter to the answer in the history, repaint included
//     (mean of the 1,000 commands after the baseline, and of the last 1,000).
//
//   QT_QPA_PLATFORM=offscreen build/release/bench/window/long_day_soak [COMMANDS [BASELINE]]
//   (default 100,000 commands and so 20,000 waits, the baseline at 10,000)

#include "detached_thread.h"
#include "line_list_model.h"
#include "line_list_view.h"
#include "main_unit.h"
#include "resident_memory.h"
#include "text_memo.h"
#include "wait_threads.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace cardbench;

namespace {

using Clock = std::chrono::steady_clock;

int Threads()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    return -1;
}

// What the added history lines need in the window's own controls, measured
// rather than estimated: the same lines appended, the same way and in the
// same order, to a fresh list box and memo of the window's kinds, shown at
// the window's sizes. Resident memory is read before and after each, so the
// figure holds everything Qt keeps per line (the list's UTF-8 text and line
// ends, the memo's text blocks, their layouts and its undo steps), and
// nothing that the window keeps per command besides its lines.
struct HistoryNeed {
    double ioListBytes;
    double memoBytes;
};

HistoryNeed MeasureHistoryNeed(const TMainForm& form, const QStringList& ioLines, const QStringList& memoLines)
{
    QWidget holder;
    auto* const list = new LineListView(&holder);
    auto* const memo = new TextMemo(&holder);
    list->setGeometry(form.IOList->geometry());
    memo->setGeometry(form.ResultMemo->geometry());
    holder.resize(form.size());
    holder.show();
    QApplication::processEvents();
    // Each command's turn of the event loop, as in the day itself.
    const auto perCommand = [](qsizetype i) {
        if (i % 5 == 4)
            QApplication::processEvents();
    };
    const double beforeList = double(ResidentBytes());
    for (qsizetype i = 0; i < ioLines.size(); ++i) {
        const QModelIndex line = list->model()->index(list->Lines()->Append(ioLines[i]), 0);
        list->setCurrentIndex(line);
        list->scrollTo(line);
        perCommand(i);
    }
    QApplication::processEvents();
    const double afterList = double(ResidentBytes());
    for (qsizetype i = 0; i < memoLines.size(); ++i) {
        memo->AppendLine(memoLines[i]);
        perCommand(i);
    }
    QApplication::processEvents();
    return {afterList - beforeList, double(ResidentBytes()) - afterList};
}

struct Sample {
    double residentBytes;
    int threads;
    int ioListLines;
    int memoBlocks;
};

Sample Take(const TMainForm& form)
{
    return {double(ResidentBytes()), Threads(), form.IOList->Lines()->rowCount(),
            form.ResultMemo->document()->blockCount()};
}

// The lines added to the window's controls since the baseline. The memo's
// last block is the empty line after the last line break.
QStringList IOListLinesSince(const TMainForm& form, int from)
{
    QStringList lines;
    for (int row = from; row < form.IOList->Lines()->rowCount(); ++row)
        lines.append(form.IOList->Lines()->Line(row));
    return lines;
}

QStringList MemoLinesSince(const TMainForm& form, int fromBlocks)
{
    QStringList lines;
    const QTextDocument& text = *form.ResultMemo->document();
    for (int block = fromBlocks - 1; block < text.blockCount() - 1; ++block)
        lines.append(text.findBlockByNumber(block).text());
    return lines;
}

// A quiet moment: every wait started has reported, and wait threads beyond
// the few the pool keeps have been idle long enough to end. Waits in flight
// legitimately hold a thread each; the count is taken with none in flight.
void Quiet(std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (!WaitingThreads.empty() && Clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const auto settle = Clock::now() + kParkedThreadIdleEnd + std::chrono::seconds(1);
    while (Clock::now() < settle)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const long commands = argc > 1 ? std::atol(argv[1]) : 100000;
    // A shorter day, where a full one takes too long (under emulation):
    // the baseline after that many commands instead.
    const long baselineAt = argc > 2 ? std::atol(argv[2]) : 10000;
    const int window = 1000;
    QApplication app(argc, argv);
    TMainForm form;
    form.show();
    QApplication::processEvents();

    const QString typed[] = {QStringLiteral("300<5A"), QStringLiteral("300>00"), QStringLiteral("1+4>00"),
                             QStringLiteral("320<01"), QStringLiteral("0+2>00")};
    const auto enter = [&](const QString& command) {
        form.IOEdit->setText(command);
        const auto start = Clock::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(form.IOEdit, &press);
        QApplication::processEvents();
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    enter(QStringLiteral("31B<01")); // card 0's timer: an interrupt every 10 ms
    form.IRQCardEdit->setText(QStringLiteral("0"));

    long waitsStarted = 0;
    std::size_t mostInFlight = 0;
    double baselineEnter = 0, lastEnter = 0;
    Sample baseline{};
    const auto began = Clock::now();
    for (long i = 1; i <= commands; ++i) {
        const QString& command = typed[i % 5];
        const double us = enter(command);
        if (i % 5 == 0) {
            form.IRQWaitButton->click();
            ++waitsStarted;
        }
        mostInFlight = std::max(mostInFlight, WaitingThreads.size());
        if (i > baselineAt && i <= baselineAt + window)
            baselineEnter += us / window;
        if (i > commands - window)
            lastEnter += us / window;
        if (i == baselineAt) {
            // The timer goes on ticking: the pause only lets the waits in
            // flight report.
            Quiet(std::chrono::seconds(30));
            baseline = Take(form);
            std::printf("baseline after %ld commands: resident %.1f MB, %d threads\n", i,
                        baseline.residentBytes / 1e6, baseline.threads);
        }
        if (i % 20000 == 0)
            std::printf("%ld commands, %ld waits started, %.0f s\n", i, waitsStarted,
                        std::chrono::duration<double>(Clock::now() - began).count());
    }
    Quiet(std::chrono::seconds(30));
    const Sample end = Take(form);
    const long reports = form.ResultMemo->toPlainText().count(QStringLiteral("WaitForIRQ got"));
    std::printf("%ld commands, %ld waits started, %ld reported, %zu still pending, %.0f s\n", commands,
                waitsStarted, reports, WaitingThreads.size(),
                std::chrono::duration<double>(Clock::now() - began).count());
    std::printf("threads: %d at the baseline, %d at the end: %+d (goal <= +2)\n", baseline.threads, end.threads,
                end.threads - baseline.threads);
    // Threads are made for the waits in flight at once and kept parked for
    // the next ones; beyond a few, parked threads end once idle.
    std::printf("wait threads made: %zu, %zu of them parked at the end; most waits in flight at once: %zu\n",
                WaitThreadsStarted(), ParkedWaitThreads(), mostInFlight);
    std::printf("Enter to answer: %.1f us after the baseline, %.1f us at the end: %.2fx (goal <= 1.5x)\n",
                baselineEnter, lastEnter, lastEnter / baselineEnter);

    const QStringList ioLines = IOListLinesSince(form, baseline.ioListLines);
    const QStringList memoLines = MemoLinesSince(form, baseline.memoBlocks);
    const HistoryNeed need = MeasureHistoryNeed(form, ioLines, memoLines);
    const double history = need.ioListBytes + need.memoBytes;
    std::printf("the added history: %lld list lines need %.1f MB, %lld memo lines %.1f MB (measured in fresh"
                " controls)\n",
                static_cast<long long>(ioLines.size()), need.ioListBytes / 1e6,
                static_cast<long long>(memoLines.size()), need.memoBytes / 1e6);
    std::printf("resident: %.1f MB at the baseline, %.1f MB at the end: %.2fx of baseline + history"
                " (goal <= 1.1x)\n",
                baseline.residentBytes / 1e6, end.residentBytes / 1e6,
                end.residentBytes / (baseline.residentBytes + history));
    return 0;
}
