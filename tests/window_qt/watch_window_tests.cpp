// The Watch window against the scripted fake driver: the history's context
// menu that opens it, its rows and what a screen reader hears of them,
// stopping a row, the interval, and closing it.

#include "error_report.h"
#include "line_list_model.h"
#include "line_list_view.h"
#include "main_unit.h"
#include "watch_window.h"

#include <lorvan_fake.h>

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QPushButton>
#include <QLineEdit>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

using namespace cardbench;

namespace {

// How a context menu is asked for.
enum class Ask { RightClick, MenuKey, ShiftF10 };

// What a screen reader hears of the Watch window's table: each row's first
// cell (the row's sentence), and the column headers.
QStringList Spoken(QTableView* rows, QAccessible::Role wanted)
{
    QStringList spoken;
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(rows);
    for (int i = 0; table && i < table->childCount(); ++i) {
        QAccessibleInterface* cell = table->child(i);
        if (!cell || cell->role() != wanted)
            continue;
        if (wanted == QAccessible::Cell && cell->tableCellInterface()->columnIndex() != 0)
            continue;
        spoken << cell->text(QAccessible::Name);
    }
    return spoken;
}

QStringList SpokenRows(QTableView* rows)
{
    return Spoken(rows, QAccessible::Cell);
}

int RowCount(const WatchWindow* window)
{
    return window->Model->rowCount();
}

void SelectRow(WatchWindow* window, int row)
{
    window->Rows->setCurrentIndex(window->Model->index(row, 0));
}

// Counts exact matches of the whole logged text, so the argument is spelled as the fake logs it,
// such as "InPortB(300)". The count covers whatever the log holds at the moment, which is why
// tests clear it before a timed run.
int ReadCalls(const char* call)
{
    const auto calls = fake::Calls();
    return int(std::count(calls.begin(), calls.end(), call));
}

} // namespace

class WatchWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void historyMenuOffersWatchOnlyForReads_data();
    void historyMenuOffersWatchOnlyForReads();
    void rowsShowEachReadsValueBitsAndChanges();
    void deleteOrTheRowMenuStopsARow();
    void intervalIsSetInTheWindow();
    void closingStopsEveryWatch();
    void keyboardAloneWatchesStopsAndCloses();
    void anotherAnswerOfTheSamePortSelectsItsRow();
    void noTimerRunsWhileNothingIsWatched();
    void sixteenWideRowsFitWithNoSidewaysScrolling();
    void recordWritesATraceUntilStopped();

private:
    std::unique_ptr<TMainForm> FormWithHistory(const QStringList& commands);
    // Asks for the history's context menu on the row; what returns is the
    // menu's items (empty: no menu), after choosing the one named choose.
    QStringList OpenHistoryMenu(TMainForm& form, int row, Ask ask, const QString& choose = {});
    // Lets the Watch window's timer run for a while.
    static void RunRounds(int milliseconds) { QTest::qWait(milliseconds); }

    // Filled by the presenter set in initTestCase and emptied by init, so an empty list at the end
    // of a test means no error was reported during it.
    std::vector<ErrorReport> reports_;
};

void WatchWindowTest::initTestCase()
{
    // Set once for the whole run. The presenter holds this, which QTEST_MAIN keeps alive until the
    // last test has finished.
    SetErrorPresenter([this](const ErrorReport& report) { reports_.push_back(report); });
}

void WatchWindowTest::init()
{
    // QTest runs init before each data row as well as before each test, so a row never sees the
    // reports of the one before it.
    fake::Reset();
    reports_.clear();
}

std::unique_ptr<TMainForm> WatchWindowTest::FormWithHistory(const QStringList& commands)
{
    auto form = std::make_unique<TMainForm>();
    form->show();
    // OpenHistoryMenu takes click positions from the list's row geometry, so the window has to be
    // up first.
    if (!QTest::qWaitForWindowExposed(form.get()))
        qWarning("the main window was not exposed");
    // Each command is typed and sent with Return, as the operator would do it. The order of the
    // commands is the order of the history's rows, and a command that fails takes up a row too.
    for (const QString& command : commands) {
        form->IOEdit->setText(command);
        QTest::keyClick(form->IOEdit, Qt::Key_Return);
    }
    // Drops the calls made by the typed commands themselves, so what is logged from here on comes
    // from the test's own steps.
    fake::ClearCalls();
    return form;
}

// The menu blocks the call that opens it, so the check is armed as a zero timer first and runs
// from inside the menu's loop. When no menu opens, the timer runs later, in the wait at the end,
// and finds no popup.
QStringList WatchWindowTest::OpenHistoryMenu(TMainForm& form, int row, Ask ask, const QString& choose)
{
    LineListView* list = form.IOList;
    const QModelIndex line = list->model()->index(row, 0);
    const QPoint at = list->visualRect(line).center();
    QStringList items;
    bool looked = false;
    // The menu runs its own event loop: this looks at it from inside.
    QTimer::singleShot(0, [&] {
        looked = true;
        // Null both when nothing popped up and when the popup is no menu; items then stays empty,
        // which callers read as "no menu".
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            items << action->text();
            if (action->text() == choose)
                chosen = action;
        }
        // One of the two branches has to end the menu: while it is open, the event sent below does
        // not return.
        if (chosen)
            menu->setActiveAction(chosen), QTest::keyClick(menu, Qt::Key_Return);
        else
            menu->close();
    });
    // The keyboard ways have no pointer position to go by, so the row is made the current one. A
    // right click gets no such help: its row has to come from the position.
    if (ask != Ask::RightClick) {
        list->setFocus();
        list->setCurrentIndex(line);
    }
    switch (ask) {
    case Ask::RightClick: {
        // The row's rectangle is in viewport coordinates, so the event goes to the viewport and
        // not to the list around it.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
        break;
    }
    case Ask::MenuKey: {
        // What the platform sends for the context-menu key.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), list->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(list, &event);
        break;
    }
    case Ask::ShiftF10:
        // No context-menu event is made here: the key press alone has to bring up the menu.
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        break;
    }
    // Without this wait an empty result could mean that the check had not run yet. The text
    // returned on a time-out matches no expected list, so the caller's comparison fails.
    if (!QTest::qWaitFor([&] { return looked; }))
        return {QStringLiteral("(the menu check never ran)")};
    return items;
}

void WatchWindowTest::historyMenuOffersWatchOnlyForReads_data()
{
    QTest::addColumn<int>("ask");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("items");
    // History: 300>5A, 300<01, Error in "300"., 1+10>0000005A
    const QStringList watch{QStringLiteral("&Watch")};
    // Three ways of asking times four kinds of line gives twelve data rows. The two reads expect
    // the one item, the write and the error line expect no menu at all.
    for (const auto& [ask, name] : {std::pair{Ask::RightClick, "right click"},
                                    std::pair{Ask::MenuKey, "menu key"},
                                    std::pair{Ask::ShiftF10, "Shift+F10"}}) {
        QTest::addRow("%s on a byte read", name) << int(ask) << 0 << watch;
        QTest::addRow("%s on a write", name) << int(ask) << 1 << QStringList();
        QTest::addRow("%s on an error line", name) << int(ask) << 2 << QStringList();
        QTest::addRow("%s on a long read", name) << int(ask) << 3 << watch;
    }
}

void WatchWindowTest::historyMenuOffersWatchOnlyForReads()
{
    QFETCH(int, ask);
    QFETCH(int, row);
    QFETCH(QStringList, items);
    fake::SetReadValue(0x5A);
    const auto form = FormWithHistory({"300>00", "300<01", "300", "1+10>00000"});
    QCOMPARE(OpenHistoryMenu(*form, row, Ask(ask), QStringLiteral("&Watch")), items);
    // Choosing Watch opens the window with the line's read; nothing else does.
    WatchWindow* window = form->findChild<WatchWindow*>();
    QCOMPARE(window != nullptr, !items.isEmpty());
    if (window) {
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Watch"));
        QCOMPARE(window->Watches().Watches().Watches().size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(window->Watches().Watches().Watches()[0].Command()),
                 form->IOList->Lines()->Line(row));
    }
    QVERIFY(reports_.empty());
}

void WatchWindowTest::rowsShowEachReadsValueBitsAndChanges()
{
    fake::SetReadValue(0x5B);
    const auto form = FormWithHistory({"0+4>00", "2F8>0000"});
    OpenHistoryMenu(*form, 0, Ask::RightClick, QStringLiteral("&Watch"));
    OpenHistoryMenu(*form, 1, Ask::RightClick, QStringLiteral("&Watch"));
    // Watching the same read again selects its row instead of adding one.
    OpenHistoryMenu(*form, 0, Ask::RightClick, QStringLiteral("&Watch"));
    WatchWindow* window = form->findChild<WatchWindow*>();
    QVERIFY(window);
    QCOMPARE(RowCount(window), 2);
    QCOMPARE(window->Rows->currentIndex().row(), 0);
    window->IntervalEdit->setValue(0);

    for (std::uint32_t value : {0x5Au, 0x5Bu, 0x5Au}) {
        fake::SetReadValue(value);
        QTRY_COMPARE(window->Watches().Watches().Watches()[0].Value(), value);
    }
    // The texts follow within a screen refresh.
    QTRY_COMPARE(SpokenRows(window->Rows), (QStringList{"0+4>5A, bits 0101 1010, 3 changes",
                                                        "2F8>005A, bits 0000 0000 0101 1010, 3 changes"}));
    // What the row draws: value, width, and bit 0 just changed.
    const QModelIndex bits = window->Model->index(0, WatchTableModel::kBitsColumn);
    QCOMPARE(bits.data(kWatchValueRole).toUInt(), 0x5Au);
    QCOMPARE(bits.data(kWatchBitsRole).toInt(), 8);
    QCOMPARE(bits.data(kWatchMarkedRole).toUInt(), 0x01u);
    QStringList cells;
    for (int column = 0; column < window->Model->columnCount(); ++column)
        cells << window->Model->index(0, column).data().toString();
    QCOMPARE(cells, (QStringList{"0+4>5A", "5A", "0101 1010", "3"}));
    // The header is a header to a reader.
    QCOMPARE(Spoken(window->Rows, QAccessible::ColumnHeader), (QStringList{"Read", "Value", "Bits", "Changes"}));
    // The mark goes once the value holds still for half a second.
    QTRY_COMPARE_WITH_TIMEOUT(bits.data(kWatchMarkedRole).toUInt(), 0u, 3000);

    // Watching added nothing to the history.
    QCOMPARE(form->IOList->Lines()->rowCount(), 2);
    QVERIFY(reports_.empty());
}

void WatchWindowTest::deleteOrTheRowMenuStopsARow()
{
    const auto form = FormWithHistory({"300>00", "301>00", "302>00"});
    for (int row = 0; row < 3; ++row)
        OpenHistoryMenu(*form, row, Ask::RightClick, QStringLiteral("&Watch"));
    WatchWindow* window = form->findChild<WatchWindow*>();
    QVERIFY(window);
    window->IntervalEdit->setValue(0);

    SelectRow(window, 1);
    QTest::keyClick(window->Rows, Qt::Key_Delete);
    QCOMPARE(SpokenRows(window->Rows).size(), 2);

    // The row menu's Stop, on the row under the pointer.
    const QPoint at = window->Rows->visualRect(window->Model->index(0, 0)).center();
    bool stopped = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions()[0]->text(), QStringLiteral("&Stop"));
        menu->setActiveAction(menu->actions()[0]);
        QTest::keyClick(menu, Qt::Key_Return);
        stopped = true;
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, window->Rows->viewport()->mapToGlobal(at));
    QApplication::sendEvent(window->Rows->viewport(), &event);
    QTRY_VERIFY(stopped);

    QCOMPARE(RowCount(window), 1);
    fake::ClearCalls();
    RunRounds(50);
    QVERIFY(ReadCalls("InPortB(302)") > 0);
    QCOMPARE(ReadCalls("InPortB(300)"), 0);
    QCOMPARE(ReadCalls("InPortB(301)"), 0);
}

void WatchWindowTest::intervalIsSetInTheWindow()
{
    const auto form = FormWithHistory({"300>00"});
    OpenHistoryMenu(*form, 0, Ask::RightClick, QStringLiteral("&Watch"));
    WatchWindow* window = form->findChild<WatchWindow*>();
    QVERIFY(window);
    // A new window starts at 50 ms, and the box takes 0 to 10000 ms.
    QCOMPARE(window->IntervalEdit->value(), 50);
    QCOMPARE(window->IntervalEdit->minimum(), 0);
    QCOMPARE(window->IntervalEdit->maximum(), 10000);
    window->IntervalEdit->setValue(10000);
    // The box counts milliseconds, so 10000 has to arrive as ten seconds.
    QCOMPARE(window->Watches().Interval(), PortWatch::Clock::duration(std::chrono::seconds(10)));
    // A round was made when the row was added; the next is 10 s away.
    fake::ClearCalls();
    RunRounds(300);
    QCOMPARE(ReadCalls("InPortB(300)"), 0);
    window->IntervalEdit->setValue(0);
    // QTRY_VERIFY gives up after five seconds by default, sooner than the ten-second round would
    // come. The new interval therefore has to replace the pending wait at once, not after it has
    // run out.
    QTRY_VERIFY(ReadCalls("InPortB(300)") > 10);
}

void WatchWindowTest::closingStopsEveryWatch()
{
    const auto form = FormWithHistory({"300>00", "301>00"});
    OpenHistoryMenu(*form, 0, Ask::RightClick, QStringLiteral("&Watch"));
    OpenHistoryMenu(*form, 1, Ask::RightClick, QStringLiteral("&Watch"));
    QPointer<WatchWindow> window = form->findChild<WatchWindow*>();
    QVERIFY(window);
    window->IntervalEdit->setValue(0);
    QTRY_VERIFY(ReadCalls("InPortB(301)") > 0);

    window->close();
    fake::ClearCalls();
    RunRounds(100);
    QVERIFY(fake::Calls().empty());
    QTRY_VERIFY(window.isNull());

    // Watch again: a new window with only that read.
    OpenHistoryMenu(*form, 1, Ask::RightClick, QStringLiteral("&Watch"));
    window = form->findChild<WatchWindow*>();
    QVERIFY(window);
    QCOMPARE(RowCount(window), 1);
    QCOMPARE(window->IntervalEdit->value(), 50);
}

void WatchWindowTest::keyboardAloneWatchesStopsAndCloses()
{
    const auto form = FormWithHistory({"300>00"});
    LineListView* list = form->IOList;
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    // Shift+F10, then the menu's mnemonic.
    bool chose = false;
    QTimer::singleShot(0, [&] {
        QWidget* menu = QApplication::activePopupWidget();
        QVERIFY(menu);
        QTest::keyClick(menu, Qt::Key_W);
        chose = true;
    });
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(chose);
    QPointer<WatchWindow> window = form->findChild<WatchWindow*>();
    QVERIFY(window);
    QTRY_VERIFY(window->Rows->hasFocus());
    QCOMPARE(RowCount(window), 1);

    // Tab reaches the interval; typing sets it.
    QTest::keyClick(window->Rows, Qt::Key_Tab);
    QTRY_VERIFY(window->IntervalEdit->hasFocus());
    window->IntervalEdit->selectAll();
    QTest::keyClicks(window->IntervalEdit, QStringLiteral("200"));
    QCOMPARE(window->Watches().Interval(), PortWatch::Clock::duration(std::chrono::milliseconds(200)));

    QTest::keyClick(window->IntervalEdit, Qt::Key_Backtab);
    QTRY_VERIFY(window->Rows->hasFocus());
    // The row's menu by Shift+F10, Stop by its mnemonic; then Delete.
    OpenHistoryMenu(*form, 0, Ask::RightClick, QStringLiteral("&Watch"));
    window->IntervalEdit->setValue(50);
    QCOMPARE(RowCount(window), 1);
    SelectRow(window, 0);
    bool stopped = false;
    QTimer::singleShot(0, [&] {
        QWidget* menu = QApplication::activePopupWidget();
        QVERIFY(menu);
        QTest::keyClick(menu, Qt::Key_S);
        stopped = true;
    });
    QTest::keyClick(window->Rows, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(stopped);
    QCOMPARE(RowCount(window), 0);
    OpenHistoryMenu(*form, 0, Ask::RightClick, QStringLiteral("&Watch"));
    window->Rows->setFocus();
    SelectRow(window, 0);
    QTest::keyClick(window->Rows, Qt::Key_Delete);
    QCOMPARE(RowCount(window), 0);
    QTest::keyClick(window->Rows, Qt::Key_Escape);
    QTRY_VERIFY(window.isNull());
}

// The history holds two answers of one read, 0+1F>03 and later 0+1F>D3:
// watching the second selects the first's row, and the port is read once a
// round.
void WatchWindowTest::anotherAnswerOfTheSamePortSelectsItsRow()
{
    fake::SetReadValue(0x03);
    auto form = FormWithHistory({"0+1F>00", "300>00"});
    fake::SetReadValue(0xD3);
    form->IOEdit->setText(QStringLiteral("0+1F>00"));
    QTest::keyClick(form->IOEdit, Qt::Key_Return);
    QCOMPARE(form->IOList->Lines()->Line(2), QStringLiteral("0+1F>D3"));
    OpenHistoryMenu(*form, 0, Ask::RightClick, QStringLiteral("&Watch"));
    OpenHistoryMenu(*form, 1, Ask::RightClick, QStringLiteral("&Watch"));
    OpenHistoryMenu(*form, 2, Ask::RightClick, QStringLiteral("&Watch"));
    WatchWindow* window = form->findChild<WatchWindow*>();
    QVERIFY(window);
    QCOMPARE(RowCount(window), 2);
    QCOMPARE(window->Rows->currentIndex().row(), 0);
    fake::ClearCalls();
    window->Tick();
    QCOMPARE(ReadCalls("RelInPortB(0,1F)"), 0); // not due yet
    RunRounds(120);
    QCOMPARE(ReadCalls("RelInPortB(0,1F)"), ReadCalls("InPortB(300)"));
}

// An empty window at the fastest interval keeps no timer: it costs nothing.
void WatchWindowTest::noTimerRunsWhileNothingIsWatched()
{
    const auto form = FormWithHistory({"300>00"});
    WatchWindow* window = WatchWindow::Of(form.get());
    window->IntervalEdit->setValue(0);
    window->show();
    QVERIFY(!window->Timer()->isActive());
    window->Watch(QStringLiteral("300>00"));
    QVERIFY(window->Timer()->isActive());
    QTRY_VERIFY(ReadCalls("InPortB(300)") > 100);
    SelectRow(window, 0);
    window->StopSelected();
    QVERIFY(!window->Timer()->isActive());
    fake::ClearCalls();
    RunRounds(50);
    QVERIFY(fake::Calls().empty());
    QVERIFY(!window->Timer()->isActive());
}

// Sixteen reads of 32 bits: every column shows whole, with no sideways
// scroll bar, at the user's font; the window opens clear of the command
// field and history.
void WatchWindowTest::sixteenWideRowsFitWithNoSidewaysScrolling()
{
    const auto form = FormWithHistory({"300>00"});
    WatchWindow* window = WatchWindow::Of(form.get());
    for (int row = 0; row < 16; ++row)
        window->Watch(QStringLiteral("1+%1>00000000").arg(0x10 + row * 4, 0, 16).toUpper());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(RowCount(window), 16);
    QCOMPARE(window->Rows->horizontalScrollBar()->maximum(), 0);
    QVERIFY(window->Rows->horizontalHeader()->length() <= window->Rows->viewport()->width());
    // The bits of a 32-bit read fit their column, at the font's own size.
    const QModelIndex bits = window->Model->index(0, WatchTableModel::kBitsColumn);
    QVERIFY(window->Rows->itemDelegateForColumn(WatchTableModel::kBitsColumn)
                ->sizeHint(QStyleOptionViewItem(), bits).width() <=
            window->Rows->columnWidth(WatchTableModel::kBitsColumn));
    // Where the screen has room (the test's is 1920x1080).
    if (window->screen()->availableGeometry().width() < 1280)
        return;
    const QRect keepClear(form->IOList->mapToGlobal(QPoint()), form->IOEdit->mapToGlobal(
                                                                   QPoint(form->IOEdit->width(), form->IOEdit->height())));
    QVERIFY2(!window->frameGeometry().intersects(keepClear), "the window covers the history or the command field");
}

// Record... writes the watched reads' changes into a trace until Stop
// recording; a file that cannot be written is an error box, and nothing
// records.
void WatchWindowTest::recordWritesATraceUntilStopped()
{
    const auto form = FormWithHistory({"300>00"});
    WatchWindow* window = WatchWindow::Of(form.get());
    window->Watch(QStringLiteral("300>00"));
    window->IntervalEdit->setValue(0);
    QCOMPARE(window->RecordButton->text(), QStringLiteral("&Record..."));

    RunReportingErrors([&] { window->StartRecording(QStringLiteral("/nonexistent-folder/x.vcd")); });
    QCOMPARE(int(reports_.size()), 1);
    QVERIFY(!window->Watches().Recording());
    QCOMPARE(window->RecordButton->text(), QStringLiteral("&Record..."));

    // A folder of its own: the test runs at two scales at once in a parallel run.
    const QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("watch.vcd"));
    window->StartRecording(path);
    QCOMPARE(window->RecordButton->text(), QStringLiteral("Stop &recording"));
    for (std::uint32_t value : {0x01u, 0x80u}) {
        fake::SetReadValue(value);
        QTRY_COMPARE(window->Watches().Watches().Watches()[0].Value(), value);
    }
    window->StopRecording();
    QCOMPARE(window->RecordButton->text(), QStringLiteral("&Record..."));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    file.remove();
    QVERIFY2(text.contains("p300 [7]"), text.constData());
    // 00 at the start, then bit 0 set (01), then bit 0 cleared and bit 7 set (80).
    const qsizetype definitions = text.indexOf("$enddefinitions");
    QVERIFY(definitions > 0);
    QByteArrayList times;
    for (const QByteArray& line : text.mid(definitions).split('\n'))
        if (line.startsWith('#'))
            times << line;
    QCOMPARE(times.size(), 4); // 0, two changes, the end
    QCOMPARE(int(reports_.size()), 1);
}

QTEST_MAIN(WatchWindowTest)
#include "watch_window_tests.moc"
