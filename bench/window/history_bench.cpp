// The command history under a very long run: what one more answer line
// costs in IOList at a thousand lines and at a million, and what a line
// costs in memory.
//
//   build/release/bench/window/history_bench
//
// Each timed step is what RunIOCommand does to the list, plus the repaint:
// append, select (scrolls it into view), clear the selection, process events.
// QListView itself is measured alongside, to show why IOList does not run
// its item layout.

#include "line_list_model.h"
#include "line_list_view.h"
#include "main_unit.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <memory>

using namespace cardbench;

namespace {

QString AnswerLine(int n)
{
    // Answer lines as they come: a card, a port and an 8- or 16-bit value.
    return QStringLiteral("%1+%2>%3").arg(n % 2).arg(n % 0x40, 0, 16).arg(n & 0xFFFF, 4, 16, QLatin1Char('0'));
}

void ShowAndSettle(QWidget& widget)
{
    widget.show();
    QCoreApplication::processEvents();
}

void AppendLikeRunIOCommand(QAbstractItemView& view, int row)
{
    const QModelIndex line = view.model()->index(row, 0);
    view.setCurrentIndex(line);
    view.scrollTo(line);
    view.clearSelection();
    QCoreApplication::processEvents();
}

void BM_IOListAppend(benchmark::State& state)
{
    LineListView list;
    list.resize(119, 173);
    for (int n = 0; n < state.range(0); ++n)
        list.Lines()->Append(AnswerLine(n));
    ShowAndSettle(list);
    int n = int(state.range(0));
    for (auto _ : state) {
        const int row = list.Lines()->Append(AnswerLine(n++));
        AppendLikeRunIOCommand(list, row);
    }
    state.counters["lines_at_end"] = n;
}
BENCHMARK(BM_IOListAppend)->Arg(1000)->Arg(1000000)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// Enter in IOEdit of the real window: the whole RunIOCommand with the
// stand-in driver's port write, not just the list.
void BM_EnterInWindow(benchmark::State& state)
{
    TMainForm form;
    for (int n = 0; n < state.range(0); ++n)
        form.IOList->Lines()->Append(AnswerLine(n));
    ShowAndSettle(form);
    form.IOEdit->setText(QStringLiteral("300<5A"));
    for (auto _ : state) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(form.IOEdit, &enter);
        QCoreApplication::processEvents();
    }
    if (form.IOList->Lines()->rowCount() != state.range(0) + int(state.iterations()))
        state.SkipWithError("Enter did not add one line per press");
}
BENCHMARK(BM_EnterInWindow)->Arg(1000)->Arg(1000000)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// For comparison: a plain QListView with uniform item sizes lays out every
// row again on each insertion.
void BM_QListViewAppend(benchmark::State& state)
{
    QStringListModel model;
    QStringList lines;
    for (int n = 0; n < state.range(0); ++n)
        lines << AnswerLine(n);
    model.setStringList(lines);
    QListView list;
    list.setUniformItemSizes(true);
    list.setModel(&model);
    list.resize(119, 173);
    ShowAndSettle(list);
    int n = int(state.range(0));
    for (auto _ : state) {
        const int row = model.rowCount();
        model.insertRows(row, 1);
        model.setData(model.index(row), AnswerLine(n++));
        AppendLikeRunIOCommand(list, row);
    }
}
BENCHMARK(BM_QListViewAppend)->Arg(1000)->Arg(100000)->Iterations(50)->Unit(benchmark::kMicrosecond);

long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

long HeapBytes()
{
    // Small blocks come from the arena, large ones (the line buffer) are mapped.
    const struct mallinfo2 info = mallinfo2();
    return long(info.uordblks + info.hblkhd);
}

// Memory of a million history lines: heap in use and resident set, per line.
// Events are processed as the running window would between commands: each
// insertion queues a scroll-bar update that only the event loop clears.
void BM_IOListMemory(benchmark::State& state)
{
    const int lines = int(state.range(0));
    for (auto _ : state) {
        malloc_trim(0);
        const long heapBefore = HeapBytes();
        const long residentBefore = ResidentBytes();
        auto list = std::make_unique<LineListView>();
        list->resize(119, 173);
        ShowAndSettle(*list);
        for (int n = 0; n < lines; ++n) {
            list->Lines()->Append(AnswerLine(n));
            if (n % 100 == 0)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        state.counters["heap_bytes_per_line"] = double(HeapBytes() - heapBefore) / lines;
        state.counters["rss_bytes_per_line"] = double(ResidentBytes() - residentBefore) / lines;
        state.counters["text_bytes_per_line"] = double(AnswerLine(lines / 2).size());
    }
}
BENCHMARK(BM_IOListMemory)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
