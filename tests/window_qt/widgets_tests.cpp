// The window's own controls: the results memo, the line list box and its
// model, and the application title used by the error report.

#include "error_report.h"
#include "line_list_model.h"
#include "line_list_view.h"
#include "text_memo.h"

#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <stdexcept>
#include <string>
#include <vector>

using namespace cardbench;

class WidgetsTest : public QObject {
    Q_OBJECT

private slots:
    void memoLinesEachEndWithALineBreak();
    void memoScrollsAppendedLinesIntoView();
    void memoKeepsTheOperatorsUndoHistory();
    void errorReportCatchesEverythingAndTheLoopGoesOn_data();
    void errorReportCatchesEverythingAndTheLoopGoesOn();
    void listBoxSelectsAndScrollsByLine();
    void listModelKeepsLinesAndRefusesWhenFull();
    void applicationTitleFollowsTheProgramFileName_data();
    void applicationTitleFollowsTheProgramFileName();
};

void WidgetsTest::memoLinesEachEndWithALineBreak()
{
    TextMemo memo;
    QCOMPARE(memo.toPlainText(), QString());

    memo.AppendLine(QStringLiteral("2 cards detected"));
    memo.AppendLine(QStringLiteral("WaitForIRQ got 0"));
    // The text ends in a line break, so the cursor's place after the last line is an empty line,
    // where the operator can type.
    QCOMPARE(memo.toPlainText(), QStringLiteral("2 cards detected\nWaitForIRQ got 0\n"));

    // The operator types an unfinished line at the end; the next line the
    // program writes starts below it.
    memo.moveCursor(QTextCursor::End);
    QTest::keyClicks(&memo, QStringLiteral("note"));
    QCOMPARE(memo.toPlainText(), QStringLiteral("2 cards detected\nWaitForIRQ got 0\nnote"));
    memo.AppendLine(QStringLiteral("WaitForIRQ got 7"));
    // "note" had no line break, so AppendLine puts one in before its own text as well as after it.
    // After a finished line no extra break appears, as the first two lines show.
    QCOMPARE(memo.toPlainText(),
             QStringLiteral("2 cards detected\nWaitForIRQ got 0\nnote\nWaitForIRQ got 7\n"));

}

void WidgetsTest::memoKeepsTheOperatorsUndoHistory()
{
    TextMemo memo;
    memo.AppendLine(QStringLiteral("2 cards detected"));
    memo.moveCursor(QTextCursor::End);
    QTest::keyClicks(&memo, QStringLiteral("first note"));
    QTest::keyClick(&memo, Qt::Key_Return);
    // The Return above left the cursor on an empty line, so this append needs no break in front.
    // The one after "second" does.
    memo.AppendLine(QStringLiteral("WaitForIRQ got 0"));
    // Typed without moving the cursor: an append has to leave it at the end for this to land below
    // the written line.
    QTest::keyClicks(&memo, QStringLiteral("second"));
    memo.AppendLine(QStringLiteral("WaitForIRQ got 7"));
    const QString all = QStringLiteral("2 cards detected\nfirst note\nWaitForIRQ got 0\nsecond\nWaitForIRQ got 7\n");
    QCOMPARE(memo.toPlainText(), all);

    // Undo goes back one change at a time, a written line as a whole, and
    // reaches the operator's first note: no append wiped the history.
    const QStringList steps = {
        QStringLiteral("2 cards detected\nfirst note\nWaitForIRQ got 0\nsecond"),
        QStringLiteral("2 cards detected\nfirst note\nWaitForIRQ got 0\n"),
        QStringLiteral("2 cards detected\nfirst note\n"),
    };
    // The three undos take back, in turn, the last written line together with the break put before
    // it, the typed word "second", and the other written line.
    for (const QString& expected : steps) {
        QVERIFY(memo.document()->isUndoAvailable());
        QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(memo.toPlainText(), expected);
    }
    // The fourth undo takes back the operator's Return, which is a change of its own, apart from
    // the words typed before it.
    QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo.toPlainText(), QStringLiteral("2 cards detected\nfirst note"));
    // Going all the way back removes even the first written line, so that one is on the undo stack
    // too.
    while (memo.document()->isUndoAvailable())
        memo.undo();
    QCOMPARE(memo.toPlainText(), QString());
    // Redo works as long as nothing is edited after the undos, so the full text must come back
    // unchanged.
    while (memo.document()->isRedoAvailable())
        memo.redo();
    QCOMPARE(memo.toPlainText(), all);
}

void WidgetsTest::errorReportCatchesEverythingAndTheLoopGoesOn_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    // The thrown text has no full stop; the report adds it. The same holds for the two string
    // rows.
    QTest::newRow("std::exception") << 0 << "'$G' is not a valid integer value.";
    QTest::newRow("string") << 1 << "cable unplugged.";
    QTest::newRow("C string") << 2 << "cable unplugged.";
    // Neither an int nor a class of its own carries a text that could be shown, so both get the
    // same general sentence.
    QTest::newRow("int") << 3 << "An error of unknown kind occurred.";
    QTest::newRow("class of its own") << 4 << "An error of unknown kind occurred.";
}

void WidgetsTest::errorReportCatchesEverythingAndTheLoopGoesOn()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    struct Fault {};
    std::vector<ErrorReport> reports;
    // SetErrorPresenter hands back the presenter it replaces, which is kept to be restored below.
    const ErrorPresenter previous =
        SetErrorPresenter([&](const ErrorReport& report) { reports.push_back(report); });
    // Set by a second timer queued behind the one that throws. It can run only if the exception
    // stopped inside RunReportingErrors and the event loop went on.
    bool laterEventRan = false;
    // Thrown from a handler the event loop runs, as a click's would be.
    QTimer::singleShot(0, [kind] {
        RunReportingErrors([kind] {
            switch (kind) {
            case 0: throw std::invalid_argument("'$G' is not a valid integer value");
            case 1: throw std::string("cable unplugged");
            // Thrown as a pointer to characters, not as a std::string, so it needs a handler of
            // its own.
            case 2: throw "cable unplugged";
            case 3: throw 42;
            default: throw Fault{};
            }
        });
    });
    QTimer::singleShot(0, [&] { laterEventRan = true; });
    QTRY_VERIFY(laterEventRan);
    // Restored before the comparisons: a failed QCOMPARE leaves the function, and the presenter
    // refers to the local reports.
    SetErrorPresenter(previous);
    QCOMPARE(reports.size(), std::size_t(1));
    QCOMPARE(reports[0].text, text);
    QCOMPARE(reports[0].caption, ApplicationTitle());
    QCOMPARE(reports[0].icon, QMessageBox::Critical);
}

void WidgetsTest::memoScrollsAppendedLinesIntoView()
{
    TextMemo memo;
    memo.resize(354, 196);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    for (int line = 0; line < 100; ++line)
        memo.AppendLine(QStringLiteral("WaitForIRQ got %1").arg(line));
    QScrollBar* bar = memo.verticalScrollBar();
    // Makes sure the text is taller than the memo. Without a range to scroll, the next check would
    // hold as 0 equal to 0.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(memo.viewport()->rect().contains(memo.cursorRect()));
}

void WidgetsTest::listBoxSelectsAndScrollsByLine()
{
    LineListView list;
    // The lines number themselves in hexadecimal, from 300>00 to 300>63, so there are far more
    // than fit in the box.
    for (int line = 0; line < 100; ++line)
        list.Lines()->Append(QStringLiteral("300>%1").arg(line, 2, 16, QLatin1Char('0')));
    list.resize(121, 173);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Gives -1 when no row or more than one is selected, so each comparison also proves a single
    // selection.
    auto selectedRow = [&] {
        const QModelIndexList selected = list.selectionModel()->selectedIndexes();
        return selected.size() == 1 ? selected.first().row() : -1;
    };
    // True only for a row shown whole; one cut off by an edge does not count.
    auto rowVisible = [&](int row) {
        return list.viewport()->rect().contains(list.visualRect(list.model()->index(row, 0)));
    };

    // Row 2 starts at 2 * 13 = 26 pixels and spans the viewport's full width.
    QCOMPARE(list.visualRect(list.model()->index(2, 0)), QRect(0, 26, list.viewport()->width(), 13));
    // 2 * 13 + 6 = 32 lies in the middle of row 2, which covers 26 to 38.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(10, 2 * 13 + 6));
    QCOMPARE(selectedRow(), 2);
    QTest::keyClick(&list, Qt::Key_Down);
    QCOMPARE(selectedRow(), 3);

    QTest::keyClick(&list, Qt::Key_End);
    QCOMPARE(selectedRow(), 99);
    QVERIFY(rowVisible(99));
    QVERIFY(!rowVisible(0));
    // Scrolled by whole lines: the top row starts at the top edge.
    const int top = list.verticalScrollBar()->value();
    QCOMPARE(list.visualRect(list.model()->index(top, 0)).top(), 0);
    // 13 + 6 = 19 falls in the second row shown, whichever rows those are after scrolling.
    QCOMPARE(list.indexAt(QPoint(10, 13 + 6)).row(), top + 1);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(10, 13 + 6));
    QCOMPARE(selectedRow(), top + 1);

    QTest::keyClick(&list, Qt::Key_Home);
    QCOMPARE(selectedRow(), 0);
    QCOMPARE(list.verticalScrollBar()->value(), 0);
    QTest::keyClick(&list, Qt::Key_PageDown);
    // A page is more than one line; how many exactly depends on the box height, so it is not
    // pinned down.
    QVERIFY(selectedRow() > 1);
    QVERIFY(rowVisible(selectedRow()));

    // Below the last line there is nothing to hit.
    LineListView shortList;
    shortList.Lines()->Append(QStringLiteral("300<12"));
    shortList.resize(121, 173);
    QCOMPARE(shortList.indexAt(QPoint(10, 6)).row(), 0);
    // The list has one line, 0 to 12, so 19 is past it. A click there must not fall back to the
    // last line.
    QVERIFY(!shortList.indexAt(QPoint(10, 13 + 6)).isValid());
}

void WidgetsTest::listModelKeepsLinesAndRefusesWhenFull()
{
    // The second argument is the most lines the model takes, here 3, so the limit can be reached
    // at once.
    LineListModel lines(nullptr, 3);
    QCOMPARE(lines.Append(QStringLiteral("300<12")), 0);
    // Append returns the new line's row. An empty line counts as a line and gets a row like any
    // other.
    QCOMPARE(lines.Append(QString()), 1);
    QCOMPARE(lines.Append(QStringLiteral("Error in Zähler")), 2);
    // QFAIL returns from the test without throwing, so the handler below sees nothing but the
    // model's own exception.
    try {
        lines.Append(QStringLiteral("300>12"));
        QFAIL("a full list took another line");
    } catch (const std::runtime_error& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Unable to insert a line"));
    }
    // The refused line left no trace: the count and the earlier lines stand as they were.
    QCOMPARE(lines.rowCount(), 3);
    QCOMPARE(lines.Line(0), QStringLiteral("300<12"));
    QCOMPARE(lines.Line(1), QString());
    QCOMPARE(lines.data(lines.index(2), Qt::DisplayRole).toString(), QStringLiteral("Error in Zähler"));
}

void WidgetsTest::applicationTitleFollowsTheProgramFileName_data()
{
    QTest::addColumn<QString>("programFile");
    QTest::addColumn<QString>("title");
    // The title is the file's name up to its first stop, with the first letter as it is and the
    // rest in lower case: CARDBENCH.EXE.old gives Cardbench. Stops in the directories do not
    // count, and a name that starts with a stop gives an empty title.
    QTest::newRow("installed") << "/usr/bin/cardbench" << "cardbench";
    QTest::newRow("mixed case") << "/opt/bench/CardBench" << "Cardbench";
    QTest::newRow("first stop ends it") << "/opt/bench/CARDBENCH.EXE.old" << "Cardbench";
    QTest::newRow("lower first letter stays") << "/x/cARDbench" << "cardbench";
    QTest::newRow("stop in the directory") << "/opt/v1.2/Bench" << "Bench";
    QTest::newRow("starts with a stop") << "/x/.hidden" << "";
    QTest::newRow("one letter") << "/x/Q.bin" << "Q";
}

void WidgetsTest::applicationTitleFollowsTheProgramFileName()
{
    QFETCH(QString, programFile);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(programFile), title);
}

QTEST_MAIN(WidgetsTest)
#include "widgets_tests.moc"
