// A long day at the Qt window, on the stand-in library: port commands typed
// with Enter, one after the other, and every fifth command a wait that the
// stand-in's timer (card 0, every 10 ms) releases. Figures after the first
// 10,000 commands are the baseline; the run's end is set against them:
//   - resident memory, against the baseline plus what the added history
//     lines need themselves (see HistoryBytes);
//   - the process's threads;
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

// What the lines themselves need, as Qt keeps text: 2 bytes a character,
// plus for each IOList line a QString's header and heap block (about 56
// bytes). ResultMemo's per-line structures (its text blocks) are not
// counted: they are what the check is meant to show.
double HistoryBytes(long ioListLines, long ioListChars, long memoChars)
{
    return double(ioListLines) * 56 + 2.0 * double(ioListChars + memoChars);
}

struct Sample {
    double residentBytes;
    int threads;
    long ioListLines;
    long ioListChars;
    long memoChars;
};

Sample Take(const TMainForm& form, long ioListChars)
{
    return {double(ResidentBytes()), Threads(), long(form.IOList->Lines()->rowCount()), ioListChars,
            long(form.ResultMemo->toPlainText().size())};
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

    long ioListChars = 6;
    long waitsStarted = 0;
    double baselineEnter = 0, lastEnter = 0;
    Sample baseline{};
    const auto began = Clock::now();
    for (long i = 1; i <= commands; ++i) {
        const QString& command = typed[i % 5];
        const double us = enter(command);
        ioListChars += command.size();
        if (i % 5 == 0) {
            form.IRQWaitButton->click();
            ++waitsStarted;
        }
        if (i > baselineAt && i <= baselineAt + window)
            baselineEnter += us / window;
        if (i > commands - window)
            lastEnter += us / window;
        if (i == baselineAt) {
            baseline = Take(form, ioListChars);
            std::printf("baseline after %ld commands: resident %.1f MB, %d threads\n", i,
                        baseline.residentBytes / 1e6, baseline.threads);
        }
        if (i % 20000 == 0)
            std::printf("%ld commands, %ld waits started, %.0f s\n", i, waitsStarted,
                        std::chrono::duration<double>(Clock::now() - began).count());
    }
    // The last waits report at the timer's next ticks.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!WaitingThreads.empty() && Clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Threads that have reported end a moment later: their count is taken
    // once they have had a second to go.
    const auto settle = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < settle)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const Sample end = Take(form, ioListChars);
    const long reports = form.ResultMemo->toPlainText().count(QStringLiteral("WaitForIRQ got"));

    const double need = HistoryBytes(end.ioListLines - baseline.ioListLines, end.ioListChars - baseline.ioListChars,
                                     end.memoChars - baseline.memoChars);
    std::printf("%ld commands, %ld waits started, %ld reported, %zu still pending, %.0f s\n", commands,
                waitsStarted, reports, WaitingThreads.size(),
                std::chrono::duration<double>(Clock::now() - began).count());
    std::printf("resident: %.1f MB at the baseline, %.1f MB at the end; the added history needs %.1f MB:"
                " %.2fx of baseline + history (goal <= 1.1x)\n",
                baseline.residentBytes / 1e6, end.residentBytes / 1e6, need / 1e6,
                end.residentBytes / (baseline.residentBytes + need));
    std::printf("threads: %d at the baseline, %d at the end: %+d (goal <= +2)\n", baseline.threads, end.threads,
                end.threads - baseline.threads);
    // Wait threads are kept parked for the next waits: their number is the
    // most waits that were ever in flight at once, not one per wait.
    std::printf("wait threads made: %zu, %zu of them parked at the end\n", WaitThreadsStarted(),
                ParkedWaitThreads());
    std::printf("Enter to answer: %.1f us after the baseline, %.1f us at the end: %.2fx (goal <= 1.5x)\n",
                baselineEnter, lastEnter, lastEnter / baselineEnter);
    // Whether the threads above are only late to end, or stay.
    const auto later = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < later)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::printf("threads 5 s later: %d\n", Threads());
    return 0;
}
