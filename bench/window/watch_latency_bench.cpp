// The Qt window's responsiveness while ports are watched: the time from a
// typed command (Enter posted to IOEdit, as the keyboard delivers it) to its
// answer in the history, without a watch and with 16 watched reads at the
// fastest interval (0). Goal: at most 1.5 times the time without the watch.
// On the stand-in library, offscreen platform. Floor and watched runs
// alternate; the median of each is taken.

#include "line_list_model.h"
#include "line_list_view.h"
#include "main_unit.h"
#include "watch_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace cardbench;

constexpr int kCommands = 2000;
constexpr int kRuns = 3;
constexpr int kWatchedRows = 16;

// Nanoseconds from posting Enter to the answer's line, for each command.
double MedianLatency(TMainForm& form)
{
    std::vector<qint64> times;
    times.reserve(kCommands);
    form.IOEdit->setText(QStringLiteral("0+4>00"));
    for (int i = 0; i < kCommands; ++i) {
        const int before = form.IOList->Lines()->rowCount();
        QElapsedTimer clock;
        clock.start();
        QCoreApplication::postEvent(form.IOEdit,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")));
        while (form.IOList->Lines()->rowCount() == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        times.push_back(clock.nsecsElapsed());
    }
    std::nth_element(times.begin(), times.begin() + kCommands / 2, times.end());
    return double(times[kCommands / 2]);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TMainForm form;
    form.show();
    QCoreApplication::processEvents();

    std::vector<double> floors, watched;
    for (int run = 0; run < kRuns; ++run) {
        floors.push_back(MedianLatency(form));

        // 16 reads of both cards' ports, at the fastest interval.
        WatchWindow* watch = WatchWindow::Of(&form);
        for (int row = 0; row < kWatchedRows; ++row) {
            const int card = row % 2;
            watch->Watch(QStringLiteral("%1+%2>00").arg(card).arg(row, 0, 16).toUpper());
        }
        watch->IntervalEdit->setValue(0);
        watch->show();
        QCoreApplication::processEvents();
        watched.push_back(MedianLatency(form));
        std::printf("run %d: %llu watched reads during the run\n", run + 1,
                    static_cast<unsigned long long>(watch->Watches().Watches().Watches()[0].Reads()));
        watch->close();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::sort(floors.begin(), floors.end());
    std::sort(watched.begin(), watched.end());
    const double floor = floors[kRuns / 2];
    const double withWatch = watched[kRuns / 2];
    std::printf("typed command to answer, no watch: %.1f us (median of %d x %d)\n", floor / 1000, kRuns, kCommands);
    std::printf("with %d rows watched at interval 0: %.1f us\n", kWatchedRows, withWatch / 1000);
    std::printf("ratio: %.2f (goal <= 1.50)\n", withWatch / floor);
    return 0;
}
