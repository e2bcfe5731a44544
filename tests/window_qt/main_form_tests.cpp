// The main window against the scripted fake driver: what the survey writes
// where, the controls and their places, the keys and clicks that run port
// commands, the error report, and the splitters.

#include "caption_label.h"
#include "dock_splitter.h"
#include "error_report.h"
#include "line_list_model.h"
#include "line_list_view.h"
#include "main_unit.h"
#include "main_window_creation.h"
#include "text_memo.h"
#include "wait_threads.h"

#include <lorvan_fake.h>

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTextBlock>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include <unistd.h>

using namespace cardbench;

// Lets a QVariant hold the card list, which addColumn and QFETCH need to carry it through a data
// table. The macro specialises a Qt template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(std::vector<fake::Card>)

namespace {

// Reads the lines through the model's own Line(), where ShownLines asks for the display role a
// view would draw.
QStringList LinesOf(const LineListView* list)
{
    QStringList lines;
    for (int row = 0; row < list->Lines()->rowCount(); ++row)
        lines << list->Lines()->Line(row);
    return lines;
}

// The lines a list box shows: what its view draws, row by row.
QStringList ShownLines(const QAbstractItemView* list)
{
    QStringList lines;
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(); ++row)
        lines << model->data(model->index(row, 0), Qt::DisplayRole).toString();
    return lines;
}

// What a screen reader gets for a control.
struct Spoken {
    QString name, description, value, text; // text: the whole text interface
    // Stays NoRole when the control has no accessible interface, so a role check on it fails
    // instead of passing by accident.
    QAccessible::Role role = QAccessible::NoRole;
    QStringList items;                      // the names of a list's lines
};

// Copies what the accessible interface answers at this moment into plain values. A test that
// changes the window has to call it again to see the new state.
Spoken Speak(QWidget* control)
{
    Spoken spoken;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    if (!accessible)
        return spoken;
    spoken.role = accessible->role();
    spoken.name = accessible->text(QAccessible::Name);
    spoken.description = accessible->text(QAccessible::Description);
    spoken.value = accessible->text(QAccessible::Value);
    if (QAccessibleTextInterface* text = accessible->textInterface())
        spoken.text = text->text(0, text->characterCount());
    // Only children with the ListItem role are collected, so whatever else the list may expose
    // does not turn up among its lines.
    if (spoken.role == QAccessible::List) {
        for (int i = 0; i < accessible->childCount(); ++i)
            if (QAccessibleInterface* item = accessible->child(i); item && item->role() == QAccessible::ListItem)
                spoken.items << item->text(QAccessible::Name);
    }
    return spoken;
}

// Standard error of this process while body runs.
template <class Body>
std::string StandardErrorOf(Body body)
{
    // Flushes what was buffered earlier, so that it goes to the real standard error and not into
    // the capture.
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    const int saved = dup(STDERR_FILENO);
    // Redirects the descriptor itself, not the stream object, so output is caught whichever
    // library in the process writes it.
    dup2(fileno(capture), STDERR_FILENO);
    body();
    // Text still buffered by body has to reach the capture before the old descriptor is put back.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    // The duplicated descriptor shares its file position with capture, which therefore stands at
    // the end of what was written. Without the rewind the loop below would read nothing.
    std::rewind(capture);
    // c is an int so that EOF stays distinct from a byte of value 0xFF.
    for (int c; (c = std::fgetc(capture)) != EOF;)
        text += char(c);
    std::fclose(capture);
    return text;
}

// Builds the same type as fake::Calls() returns, since QCOMPARE wants both sides alike.
std::vector<std::string> Strings(std::initializer_list<const char*> texts)
{
    return {texts.begin(), texts.end()};
}

// Drags a splitter by dx pixels; checks run between the move and the release.
template <class WhileHeld>
void Drag(QWidget* splitter, int dx, WhileHeld whileHeld)
{
    // One pixel in from the left edge of the three-pixel bar and half way down, in the splitter's
    // own coordinates. The move is given in the same coordinates, so a dx of -500 lies far outside
    // the bar.
    const QPoint grip(1, splitter->height() / 2);
    QTest::mousePress(splitter, Qt::LeftButton, {}, grip);
    QTest::mouseMove(splitter, grip + QPoint(dx, 0));
    whileHeld();
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, grip + QPoint(dx, 0) - QPoint(splitter->x(), 0));
}

} // namespace

// Qt Test runs the private slots as tests, in the order they are declared. A slot ending in _data
// fills the table for the slot of the same name, which then runs once per row. initTestCase runs
// once before them and init before each test and row, so the fake driver and reports_ start afresh
// while the error presenter stays in place throughout.
class MainFormTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void surveyWritesCountAndCards_data();
    void surveyWritesCountAndCards();
    void controlsSitWhereDesigned_data();
    void controlsSitWhereDesigned();
    void controlsCarryNamesTextsAndFont();
    void focusStartsOnCardListAndTabsInOrder();
    void enterInIOEditRunsTheCommand();
    void doubleClickSendsAHistoryLineAgain();
    void failedConversionIsReportedAndChangesNothing();
    void defaultReportIsAModalStopBoxThatGivesFocusBack();
    void badInterruptCardIsReported();
    void waitButtonsStartWaitsThatReportIntoTheWindow();
    void failedWaitIsReported();
    void errorInsideFormCreateIsReportedAndWindowStillAppears();
    void windowThatCannotBeMadeIsReportedAndForgotten();
    void fullHistoryRefusesTheAnswerAfterThePortAccess();
    void screenReaderReadsWhatTheWindowShows();
    void splitterDragResizesOnlyItsControl_data();
    void splitterDragResizesOnlyItsControl();
    void windowResizeChangesOnlyResultMemo();

private:
    std::unique_ptr<TMainForm> ShownForm();

    // The errors reported since init, in order. The presenter set in initTestCase adds to it in
    // place of opening a box.
    std::vector<ErrorReport> reports_;
};

void MainFormTest::initTestCase()
{
    // A real error box would wait for a click and hold up the run, so reports are recorded here
    // instead. Tests that swap the presenter keep the one SetErrorPresenter returns and put it
    // back, because later tests count on this recorder.
    SetErrorPresenter([this](const ErrorReport& report) { reports_.push_back(report); });
}

void MainFormTest::init()
{
    // The reset comes first, so that it cannot undo the cards set after it.
    fake::Reset();
    // The fields are the status of the ID query, the ID, the status of the base query and the
    // base. These two cards give the lines "0: 5 @ 300" and "1: 6 @ 320", and several tests below
    // rely on the count of two.
    fake::SetCards({{0, 0x5, 0, 0x300}, {0, 0x6, 0, 0x320}});
    reports_.clear();
}

// Makes a window, shows it and hands it to the caller, whose pointer decides how long it lives. A
// window that is not exposed in time brings a warning, as QVERIFY leaves with a bare return and so
// does not fit a function with a result.
std::unique_ptr<TMainForm> MainFormTest::ShownForm()
{
    auto form = std::make_unique<TMainForm>();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        qWarning("the main window was not exposed");
    // The constructor has already surveyed the cards. Dropping those driver calls lets a test
    // compare the log with its own actions alone.
    fake::ClearCalls();
    return form;
}

void MainFormTest::surveyWritesCountAndCards_data()
{
    QTest::addColumn<std::vector<fake::Card>>("cards");
    QTest::addColumn<QString>("results");
    QTest::addColumn<QStringList>("cardLines");

    QTest::newRow("no cards") << std::vector<fake::Card>{} << "0 cards detected\n" << QStringList{};
    // A failed ID query replaces the whole line of that card even though its base could be read.
    // The count still includes the card, and the survey goes on to the next one.
    QTest::newRow("id query fails, base readable")
        << std::vector<fake::Card>{{7, 0x5, 0, 0x300}, {0, 0x6, 0, 0x320}} << "2 cards detected\n"
        << QStringList{"0: error 7 in QueryCardID.", "1: 6 @ 320"};
    // Here the ID is read and the base query returns 3. The line names the second query and leaves
    // out the ID.
    QTest::newRow("base query fails")
        << std::vector<fake::Card>{{0, 0x5, 3, 0x300}} << "1 cards detected\n"
        << QStringList{"0: error 3 in QueryCardBase."};
    // The status is printed as an unsigned decimal number, 4294967295 and not -1, although IDs and
    // bases are hexadecimal.
    QTest::newRow("status with all bits set")
        << std::vector<fake::Card>{{0xFFFFFFFF, 0, 0, 0}} << "1 cards detected\n"
        << QStringList{"0: error 4294967295 in QueryCardID."};

    std::vector<fake::Card> seventeen;
    QStringList seventeenLines;
    // Seventeen cards take the index past 9, where it becomes A, and past F, where it gains a
    // second digit. The last one, card 16, has the ID CA7D0010 and the base 300 + 200 = 500 in
    // hexadecimal, so its line is "10: CA7D0010 @ 500".
    for (std::uint32_t card = 0; card < 17; ++card) {
        seventeen.push_back({0, 0xCA7D0000 + card, 0, 0x300 + 0x20 * card});
        seventeenLines << QStringLiteral("%1: %2 @ %3")
                              .arg(card, 0, 16).arg(0xCA7D0000 + card, 0, 16).arg(0x300 + 0x20 * card, 0, 16)
                              .toUpper();
    }
    QTest::newRow("indices A and 10") << seventeen << "17 cards detected\n" << seventeenLines;
}

void MainFormTest::surveyWritesCountAndCards()
{
    QFETCH(std::vector<fake::Card>, cards);
    QFETCH(QString, results);
    QFETCH(QStringList, cardLines);
    fake::SetCards(cards);

    // The form is not shown: constructing it is enough to run the survey and fill both controls.
    TMainForm form;
    QCOMPARE(form.ResultMemo->toPlainText(), results);
    const QStringList shown = ShownLines(form.CardList);
    QCOMPARE(shown, cardLines);
    if (cardLines.size() == 17) {
        // Indices from ten on are hexadecimal.
        QVERIFY(shown[10].startsWith(QStringLiteral("A: ")));
        QVERIFY(shown[16].startsWith(QStringLiteral("10: ")));
    }
    // A query that returns an error status is written into the card list. It is not raised as an
    // error report.
    QVERIFY(reports_.empty());
}

void MainFormTest::controlsSitWhereDesigned_data()
{
    // The rectangles are relative to the parent, so the controls inside Panel1 and Panel2 start
    // again near 0. The outer columns add up to the form: 121 + 3 + 121 + 3 + 137 = 385, and
    // ResultMemo's 354 brings that to 739. Inside Panel2, 174 + 21 = 195 leaves one pixel of the
    // 196 for the bevel.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("CardList") << "CardList" << QRect(0, 0, 121, 196);
    QTest::newRow("Splitter1") << "Splitter1" << QRect(121, 0, 3, 196);
    QTest::newRow("Panel2") << "Panel2" << QRect(124, 0, 121, 196);
    QTest::newRow("IOList") << "IOList" << QRect(1, 1, 119, 173);
    QTest::newRow("IOEdit") << "IOEdit" << QRect(1, 174, 119, 21);
    QTest::newRow("Splitter2") << "Splitter2" << QRect(245, 0, 3, 196);
    QTest::newRow("Panel1") << "Panel1" << QRect(248, 0, 137, 196);
    QTest::newRow("IRQCardEdit") << "IRQCardEdit" << QRect(8, 8, 121, 21);
    QTest::newRow("IRQWaitButton") << "IRQWaitButton" << QRect(8, 40, 121, 25);
    QTest::newRow("IRQWaitDataButton") << "IRQWaitDataButton" << QRect(8, 72, 121, 25);
    QTest::newRow("WaitLabel") << "WaitLabel" << QRect(8, 104, 121, 81);
    QTest::newRow("ResultMemo") << "ResultMemo" << QRect(385, 0, 354, 196);
}

void MainFormTest::controlsSitWhereDesigned()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    const auto form = ShownForm();
    QCOMPARE(form->size(), QSize(739, 196));
    // The search goes down through the panels as well, so controls nested in them are found by
    // object name like the rest.
    const QWidget* control = form->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
}

void MainFormTest::controlsCarryNamesTextsAndFont()
{
    const auto form = ShownForm();
    // Pairs the name a control must carry with the member that must point to it. A member set to
    // the wrong control fails the objectName check below.
    const QList<std::pair<const char*, QWidget*>> controls = {
        {"CardList", form->CardList},       {"Splitter1", form->Splitter1},
        {"Panel2", form->Panel2},           {"IOList", form->IOList},
        {"IOEdit", form->IOEdit},           {"Splitter2", form->Splitter2},
        {"Panel1", form->Panel1},           {"IRQCardEdit", form->IRQCardEdit},
        {"IRQWaitButton", form->IRQWaitButton}, {"IRQWaitDataButton", form->IRQWaitDataButton},
        {"WaitLabel", form->WaitLabel},     {"ResultMemo", form->ResultMemo},
    };
    for (const auto& [name, control] : controls) {
        QCOMPARE(control->objectName(), QLatin1String(name));
        const QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY2(accessible && !accessible->text(QAccessible::Name).isEmpty()
                     && !accessible->text(QAccessible::Description).isEmpty(),
                 name);
        // family() gives the family that was asked for, whether or not it is installed. QFontInfo
        // describes the font in use, which is why the size is checked through it.
        QCOMPARE(control->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(QFontInfo(control->font()).pixelSize(), 11);
    }
    // The family really used depends on which substitute the machine has, so either of the two is
    // accepted.
    QVERIFY(QStringList({"Liberation Sans", "DejaVu Sans"}).contains(QFontInfo(form->font()).family()));
    QCOMPARE(form->CardList->accessibleName(), QStringLiteral("Cards"));
    QCOMPARE(form->IOList->accessibleName(), QStringLiteral("Command history"));
    QCOMPARE(form->IOEdit->accessibleName(), QStringLiteral("Port command"));

    QCOMPARE(form->windowTitle(), QStringLiteral("MainForm"));
    QCOMPARE(form->IOEdit->text(), QStringLiteral("300<00"));
    QCOMPARE(form->IRQCardEdit->text(), QStringLiteral("0"));
    QCOMPARE(form->IRQWaitButton->text(), QStringLiteral("Wait For IRQ"));
    QCOMPARE(form->IRQWaitDataButton->text(), QStringLiteral("Wait For IRQ Data"));
    // A default or auto-default button can be pressed by Enter in a dialog. Neither wait may start
    // that way, as Enter is the key that runs a port command in IOEdit.
    QVERIFY(!form->IRQWaitButton->isDefault() && !form->IRQWaitButton->autoDefault());
    QVERIFY(!form->IRQWaitDataButton->isDefault() && !form->IRQWaitDataButton->autoDefault());

    QCOMPARE(form->WaitLabel->text(), QStringLiteral("No Waiting"));
    QCOMPARE(form->WaitLabel->alignment(), Qt::AlignHCenter | Qt::AlignTop);
    QVERIFY(!form->WaitLabel->wordWrap());
    QCOMPARE(form->ResultMemo->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(form->ResultMemo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(form->ResultMemo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // 13-pixel lines in the list boxes and in the memo.
    QCOMPARE(form->CardList->visualRect(form->CardList->model()->index(1, 0)).height(), 13);
    const QTextBlock countLine = form->ResultMemo->document()->firstBlock();
    QCOMPARE(form->ResultMemo->document()->documentLayout()->blockBoundingRect(countLine).height(), 13.0);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centred as far as the frame, unknown before the window is shown, allows.
    const QPoint offCentre = form->frameGeometry().center() - screen.center();
    QVERIFY2(qAbs(offCentre.x()) <= 4 && qAbs(offCentre.y()) <= 4, qPrintable(QDebug::toString(offCentre)));
}

void MainFormTest::focusStartsOnCardListAndTabsInOrder()
{
    const auto form = ShownForm();
    // Focus inside a window is reported only while the window is active, so activation is
    // requested and awaited before the first check.
    QApplication::setActiveWindow(form.get());
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QCOMPARE(QApplication::focusWidget(), form->CardList);

    // Enter right after start lands on the card list, which ignores it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(fake::Calls().empty());
    QCOMPARE(form->IOList->Lines()->rowCount(), 0);

    // Starts after CardList and ends with it, so the wrap-around is checked too. Splitters, panels
    // and the label are not stops. Tab must also leave ResultMemo, a text editor that could
    // otherwise take it as a character.
    const QList<QWidget*> order = {form->IOList, form->IOEdit, form->IRQCardEdit, form->IRQWaitButton,
                                   form->IRQWaitDataButton, form->ResultMemo, form->CardList};
    for (QWidget* expected : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
    }
}

void MainFormTest::enterInIOEditRunsTheCommand()
{
    const auto form = ShownForm();
    // A hundred lines are more than the list can show at once, so an answer added below them is
    // visible only if the list scrolls to it.
    for (int line = 0; line < 100; ++line)
        form->IOList->Lines()->Append(QStringLiteral("300<00"));
    fake::SetReadValue(0x7F);
    form->IOEdit->setText(QStringLiteral("1+4>00"));
    // Watches for the line edit's own signal, which must stay silent: the form takes the key
    // before QLineEdit acts on it.
    QSignalSpy returnPressed(form->IOEdit, &QLineEdit::returnPressed);

    QTest::keyClick(form->IOEdit, Qt::Key_Return);
    // Key_Return is the main key and Key_Enter the one on the keypad. Both run the command, hence
    // two calls and two answers.
    QTest::keyClick(form->IOEdit, Qt::Key_Enter);
    QCOMPARE(fake::Calls(), Strings({"RelInPortB(1,4)", "RelInPortB(1,4)"}));
    // The answer repeats the command with its last two digits replaced by the value read, so
    // 1+4>00 becomes 1+4>7F. The text in IOEdit is left as typed, ready to be sent again.
    QCOMPARE(LinesOf(form->IOList).mid(100), QStringList({"1+4>7F", "1+4>7F"}));
    QCOMPARE(returnPressed.count(), 0);
    QCOMPARE(form->IOEdit->text(), QStringLiteral("1+4>00"));
    QVERIFY(form->IOList->selectionModel()->selectedIndexes().isEmpty());
    // Row 101 is the second answer, after the hundred prepared lines and the first answer.
    const QModelIndex last = form->IOList->model()->index(101, 0);
    QVERIFY(form->IOList->viewport()->rect().contains(form->IOList->visualRect(last)));

    // Other keys edit the text as usual; an empty command gets an error line.
    QTest::keyClicks(form->IOEdit, QStringLiteral("1"));
    QCOMPARE(form->IOEdit->text(), QStringLiteral("1+4>001"));
    form->IOEdit->clear();
    // An empty command is answered in the history, at row 102, and does not raise an error report.
    QTest::keyClick(form->IOEdit, Qt::Key_Return);
    QCOMPARE(form->IOList->Lines()->Line(102), QStringLiteral("Error in \"\"."));
    QVERIFY(reports_.empty());
}

void MainFormTest::doubleClickSendsAHistoryLineAgain()
{
    const auto form = ShownForm();
    form->IOEdit->setText(QStringLiteral("300<12"));
    QTest::keyClick(form->IOEdit, Qt::Key_Return);
    form->IOEdit->setText(QStringLiteral("1+4>00"));
    QTest::keyClick(form->IOEdit, Qt::Key_Return);
    // Forgets the calls of the two typed commands, leaving the double click to account for what is
    // logged next.
    fake::ClearCalls();

    LineListView* list = form->IOList;
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->visualRect(list->model()->index(0, 0)).center());
    QCOMPARE(fake::Calls(), Strings({"OutPortB(300,12)"}));
    // The line sent again is appended as a new third entry; the one that was clicked stays where
    // it is.
    QCOMPARE(LinesOf(list), QStringList({"300<12", "1+4>00", "300<12"}));
    QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());

    // Below the last line nothing is selected, so nothing runs.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(10, 3 * 13 + 20));
    QCOMPARE(fake::Calls().size(), std::size_t(1));
    QCOMPARE(list->Lines()->rowCount(), 3);
}

void MainFormTest::failedConversionIsReportedAndChangesNothing()
{
    const auto form = ShownForm();
    form->IOEdit->setText(QStringLiteral("300<12"));
    QTest::keyClick(form->IOEdit, Qt::Key_Return);
    LineListView* list = form->IOList;
    // y = 6 falls within the first 13-pixel line and selects it. A command that succeeds clears
    // the selection, so the check that it is still there shows that the failed one stopped
    // earlier.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(10, 6));
    fake::ClearCalls();
    const QString results = form->ResultMemo->toPlainText();

    form->IOEdit->setText(QStringLiteral("ZZ<00"));
    QTest::keyClick(form->IOEdit, Qt::Key_Return);

    QCOMPARE(reports_.size(), std::size_t(1));
    QCOMPARE(reports_[0].caption, ApplicationTitle(QCoreApplication::applicationFilePath()));
    // The title is the program's file name without its path, and this test's executable is called
    // main_form_tests.
    QCOMPARE(reports_[0].caption, QStringLiteral("main_form_tests"));
    QCOMPARE(reports_[0].icon, QMessageBox::Critical);
    QCOMPARE(reports_[0].text, QStringLiteral("'$ZZ' is not a valid integer value."));
    // The address is converted before the driver is touched, so bad digits cause no port access.
    QVERIFY(fake::Calls().empty());
    QCOMPARE(LinesOf(list), QStringList({"300<12"}));
    QCOMPARE(list->selectionModel()->selectedIndexes().size(), 1);
    QCOMPARE(form->IOEdit->text(), QStringLiteral("ZZ<00"));
    QCOMPARE(form->ResultMemo->toPlainText(), results);
}

void MainFormTest::defaultReportIsAModalStopBoxThatGivesFocusBack()
{
    const auto form = ShownForm();
    // The test ends by checking that activation and focus come back, so the window has to be
    // active and IOEdit focused before the box opens.
    QApplication::setActiveWindow(form.get());
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->IOEdit->setFocus();
    form->IOEdit->setText(QStringLiteral("ZZ<00"));

    // Holds copies, as the box is closed by the time the checks run. The initial values differ
    // from the expected ones, so a box that was not seen fails the comparisons.
    struct Seen {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString caption, text;
        QList<QMessageBox::StandardButton> buttons;
        Qt::WindowModality modality = Qt::NonModal;
        bool active = false;
    } seen;
    int polls = 0;
    // The key click below does not return while the box runs its own event loop. A timer still
    // fires inside that loop, and is what lets the test look at the box and close it.
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box may become modal an event before it becomes active.
        if ((!box || QApplication::activeWindow() != box) && ++polls < 500)
            return;
        poll.stop();
        if (!box)
            return;
        // The values follow the order of Seen's members. The empty braces stand for the buttons,
        // which the loop below fills in.
        seen = {box->icon(), box->windowTitle(), box->text(), {}, box->windowModality(),
                QApplication::activeWindow() == box};
        for (QAbstractButton* button : box->buttons())
            seen.buttons << box->standardButton(button);
        box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    // An empty presenter brings back the default box. The recorder it replaces is kept and set
    // again once the key click has returned.
    const ErrorPresenter recorder = SetErrorPresenter({});
    QTest::keyClick(form->IOEdit, Qt::Key_Return); // returns once the box is closed
    SetErrorPresenter(recorder);

    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.caption, ApplicationTitle());
    QCOMPARE(seen.text, QStringLiteral("'$ZZ' is not a valid integer value."));
    QCOMPARE(seen.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    QCOMPARE(seen.modality, Qt::ApplicationModal);
    QVERIFY(seen.active);
    // The window system hands activation back in its own time, so this check waits. The focus
    // check after it depends on the window being active.
    QTRY_COMPARE(QApplication::activeWindow(), form.get());
    QCOMPARE(QApplication::focusWidget(), form->IOEdit);
    QCOMPARE(form->IOList->Lines()->rowCount(), 0);
}

void MainFormTest::badInterruptCardIsReported()
{
    const auto form = ShownForm();
    form->IRQCardEdit->setText(QStringLiteral("G"));
    // Both buttons convert the card number before they start a wait. A bad one therefore gives one
    // report per click, reaches no driver call and leaves the label alone.
    QTest::mouseClick(form->IRQWaitButton, Qt::LeftButton);
    QTest::mouseClick(form->IRQWaitDataButton, Qt::LeftButton);
    QCOMPARE(reports_.size(), std::size_t(2));
    for (const ErrorReport& report : reports_)
        QCOMPARE(report.text, QStringLiteral("'$G' is not a valid integer value."));
    QVERIFY(fake::Calls().empty());
    QCOMPARE(form->WaitLabel->text(), QStringLiteral("No Waiting"));
}

void MainFormTest::waitButtonsStartWaitsThatReportIntoTheWindow()
{
    const auto form = ShownForm();
    // Read as hexadecimal: the driver sees card 0x10, which the fake logs as 10.
    form->IRQCardEdit->setText(QStringLiteral("10"));
    // One at a time, so the fake holds them in this order and the release
    // below ends the plain wait, not whichever thread reached the driver first.
    QTest::mouseClick(form->IRQWaitButton, Qt::LeftButton);
    QVERIFY(fake::AwaitPendingWaits(1));
    QTest::mouseClick(form->IRQWaitDataButton, Qt::LeftButton);
    QVERIFY(fake::AwaitPendingWaits(2));
    std::vector<std::string> calls = fake::Calls();
    // Sorting makes the comparison independent of the order in which the two threads were logged.
    std::sort(calls.begin(), calls.end());
    QCOMPARE(calls, Strings({"WaitForIRQ(10)", "WaitForIRQData(10,3)"}));
    QCOMPARE(form->WaitLabel->text(), QStringLiteral("Waiting:\r\nTWaitThread\r\nTWaitDataThread\r\n"));

    // Ends the plain wait, the first one held for card 0x10, with status 0.
    QVERIFY(fake::ReleaseWait(0x10, 0));
    // The result comes from the waiting thread and reaches the window through the event loop, so
    // the test has to keep events running until the label changes.
    QTRY_COMPARE(form->WaitLabel->text(), QStringLiteral("Waiting:\r\nTWaitDataThread\r\n"));
    // Compared without waiting: by the time the label drops a wait, its result must already be in
    // the memo.
    QCOMPARE(form->ResultMemo->toPlainText(), QStringLiteral("2 cards detected\nWaitForIRQ got 0\n"));
    // The bytes appear as two upper-case hexadecimal digits each, so 0x01 keeps its leading zero.
    QVERIFY(fake::ReleaseWait(0x10, 0, {0x01, 0xA0, 0xFF}));
    QTRY_COMPARE(form->WaitLabel->text(), QStringLiteral("No Waiting"));
    QVERIFY(form->ResultMemo->toPlainText().endsWith(
        QStringLiteral("WaitForIRQData got 0\nLo the data:\n 01 A0 FF\n")));
    QVERIFY(reports_.empty());
}

void MainFormTest::failedWaitIsReported()
{
    const auto form = ShownForm();
    // The exception is raised in the waiting thread and has to be carried to the window before it
    // can be reported.
    fake::ThrowOnNextCall("WaitForIRQ", "interrupt line lost");
    QTest::mouseClick(form->IRQWaitButton, Qt::LeftButton);
    QTRY_COMPARE(reports_.size(), std::size_t(1));
    QCOMPARE(reports_[0].text, QStringLiteral("interrupt line lost."));
    QCOMPARE(reports_[0].caption, ApplicationTitle());
    // A wait that ends in an error must leave the label as well, or it would be listed as pending
    // for good.
    QTRY_COMPARE(form->WaitLabel->text(), QStringLiteral("No Waiting"));
}

void MainFormTest::errorInsideFormCreateIsReportedAndWindowStillAppears()
{
    // Fails the first card query. The count has been written by then, so the memo keeps its line
    // while the card list stays empty.
    fake::ThrowOnNextCall("QueryCardID", "driver stopped answering");
    // The constructor reports the error itself and returns normally, which leaves a window that
    // can still be shown.
    TMainForm form;
    QCOMPARE(reports_.size(), std::size_t(1));
    QCOMPARE(reports_[0].text, QStringLiteral("driver stopped answering."));
    QCOMPARE(form.ResultMemo->toPlainText(), QStringLiteral("2 cards detected\n"));
    QCOMPARE(form.CardList->Lines()->rowCount(), 0);
    QCOMPARE(form.IOEdit->geometry(), QRect(1, 174, 119, 21));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
}

void MainFormTest::windowThatCannotBeMadeIsReportedAndForgotten()
{
    // The survey fails and so does its report: the window cannot be made.
    fake::ThrowOnNextCall("GetNumCards", "driver stopped answering");
    // The presenter throws in its turn, so the error raised while reporting leaves the constructor
    // and is the one CreateMainWindow has to deal with.
    const ErrorPresenter recorder =
        SetErrorPresenter([](const ErrorReport&) { throw std::runtime_error("no room for the error box"); });
    std::unique_ptr<TMainForm> form;
    const std::string errors = StandardErrorOf([&] {
        form = CreateMainWindow([] { return std::make_unique<TMainForm>(); });
    });
    SetErrorPresenter(recorder);
    QVERIFY(!form);
    // The line carries the message of the second error, the one about the box. The survey's own
    // message does not appear.
    QCOMPARE(errors, std::string("cardbench: cannot create the main window: no room for the error box\n"));
    // A window that failed half way must not stay registered, or waits would report to an object
    // that no longer exists.
    QCOMPARE(ReportHandOver::Window(), nullptr);

    // The wait report channel cannot be opened: another window holds it.
    {
        // The holder lives until the end of this block and keeps the channel, so the second window
        // cannot be made. The failure must not take over the registration, which still names the
        // holder afterwards.
        const auto holder = ShownForm();
        QCOMPARE(StandardErrorOf([&] {
                     // rfind with position 0 tests for a prefix. The reason that follows is not
                     // compared.
                     form = CreateMainWindow([] { return std::make_unique<TMainForm>(); });
                 }).rfind("cardbench: cannot create the main window: ", 0),
                 std::size_t(0));
        QVERIFY(!form);
        QCOMPARE(ReportHandOver::Window(), static_cast<WaitsWindow*>(holder.get()));
    }
    // Destroying the holder has cleared the registration.
    QCOMPARE(ReportHandOver::Window(), nullptr);

    // Whatever is thrown, and however many lines its message has, one line.
    QCOMPARE(StandardErrorOf([] { CreateMainWindow([]() -> std::unique_ptr<TMainForm> { throw 42; }); }),
             std::string("cardbench: cannot create the main window: An error of unknown kind occurred\n"));
    // The line break inside the message becomes a space, which keeps the output to one line.
    QCOMPARE(StandardErrorOf([] {
                 CreateMainWindow([]() -> std::unique_ptr<TMainForm> { throw std::runtime_error("a\nb"); });
             }),
             std::string("cardbench: cannot create the main window: a b\n"));

    // The next window is the one the waits report to.
    const auto next = ShownForm();
    QCOMPARE(ReportHandOver::Window(), static_cast<WaitsWindow*>(next.get()));
    QTest::mouseClick(next->IRQWaitButton, Qt::LeftButton);
    QVERIFY(fake::AwaitPendingWaits(1));
    QVERIFY(fake::ReleaseWait(0, 0));
    QTRY_VERIFY(next->ResultMemo->toPlainText().endsWith(QStringLiteral("WaitForIRQ got 0\n")));
    QTRY_COMPARE(next->WaitLabel->text(), QStringLiteral("No Waiting"));
}

void MainFormTest::fullHistoryRefusesTheAnswerAfterThePortAccess()
{
    const auto form = ShownForm();
    form->IOEdit->setText(QStringLiteral("300<12"));
    QTest::keyClick(form->IOEdit, Qt::Key_Return);
    // The history already holds one line, so this limit makes it full.
    form->IOList->Lines()->SetMaxLines(1);
    fake::ClearCalls();

    form->IOEdit->setText(QStringLiteral("1+4>00"));
    QTest::keyClick(form->IOEdit, Qt::Key_Return);
    QCOMPARE(reports_.size(), std::size_t(1));
    QCOMPARE(reports_[0].text, QStringLiteral("Unable to insert a line."));
    QCOMPARE(reports_[0].icon, QMessageBox::Critical);
    // The read has taken place by the time the line is refused. The operator sees an error
    // although the port was accessed, and the answer is lost.
    QCOMPARE(fake::Calls(), Strings({"RelInPortB(1,4)"}));
    QCOMPARE(ShownLines(form->IOList), QStringList({"300<12"}));
    QCOMPARE(form->IOEdit->text(), QStringLiteral("1+4>00"));

    // A double click on the one line makes the access again, and is refused the same way.
    QTest::mouseDClick(form->IOList->viewport(), Qt::LeftButton, {},
                       form->IOList->visualRect(form->IOList->model()->index(0, 0)).center());
    QCOMPARE(reports_.size(), std::size_t(2));
    QCOMPARE(reports_[1].text, QStringLiteral("Unable to insert a line."));
    // The log was not cleared in between, so it shows the typed read followed by the write that
    // the double click sent again.
    QCOMPARE(fake::Calls(), Strings({"RelInPortB(1,4)", "OutPortB(300,12)"}));
    QCOMPARE(ShownLines(form->IOList), QStringList({"300<12"}));
}

void MainFormTest::screenReaderReadsWhatTheWindowShows()
{
    const auto form = ShownForm();

    // The label reads as its caption, whatever the caption is at the time.
    auto expectLabel = [&](const QString& caption) {
        const Spoken label = Speak(form->WaitLabel);
        QCOMPARE(form->WaitLabel->text(), caption);
        QCOMPARE(label.name, caption);
        QCOMPARE(label.text, caption);
        QCOMPARE(label.description, QStringLiteral("Pending waits"));
        QCOMPARE(label.role, QAccessible::StaticText);
    };
    expectLabel(QStringLiteral("No Waiting"));
    form->IRQCardEdit->setText(QStringLiteral("10"));
    QTest::mouseClick(form->IRQWaitButton, Qt::LeftButton);
    QVERIFY(fake::AwaitPendingWaits(1));
    expectLabel(QStringLiteral("Waiting:\r\nTWaitThread\r\n"));
    QTest::mouseClick(form->IRQWaitDataButton, Qt::LeftButton);
    QVERIFY(fake::AwaitPendingWaits(2));
    expectLabel(QStringLiteral("Waiting:\r\nTWaitThread\r\nTWaitDataThread\r\n"));
    QVERIFY(fake::ReleaseWait(0x10, 0));
    // Waits for the caption to change first, as expectLabel compares at once.
    QTRY_COMPARE(form->WaitLabel->text(), QStringLiteral("Waiting:\r\nTWaitDataThread\r\n"));
    expectLabel(QStringLiteral("Waiting:\r\nTWaitDataThread\r\n"));
    QVERIFY(fake::ReleaseWait(0x10, 0, {1, 2, 3}));
    QTRY_COMPARE(form->WaitLabel->text(), QStringLiteral("No Waiting"));
    expectLabel(QStringLiteral("No Waiting"));

    // The edits read as their texts, the buttons as their captions.
    form->IOEdit->setText(QStringLiteral("1+4>00"));
    for (QLineEdit* edit : {form->IOEdit, form->IRQCardEdit}) {
        const Spoken spoken = Speak(edit);
        // An edit's text is available both as its value and through its text interface, and the
        // two must agree with what is shown.
        QCOMPARE(spoken.value, edit->text());
        QCOMPARE(spoken.text, edit->text());
        QVERIFY(!spoken.name.isEmpty());
    }
    for (QPushButton* button : {form->IRQWaitButton, form->IRQWaitDataButton})
        QCOMPARE(Speak(button).name, button->text());

    // The lists read line by line, the new answer too.
    fake::SetReadValue(0x7F);
    QTest::keyClick(form->IOEdit, Qt::Key_Return);
    // The first check ties the spoken lines to the shown ones. The second ties them to fixed text,
    // so that two empty lists cannot pass.
    QCOMPARE(Speak(form->CardList).items, ShownLines(form->CardList));
    QCOMPARE(Speak(form->CardList).items, QStringList({"0: 5 @ 300", "1: 6 @ 320"}));
    QCOMPARE(Speak(form->IOList).items, QStringList({"1+4>7F"}));

    // The results pane reads as its text, the operator's notes included.
    form->ResultMemo->moveCursor(QTextCursor::End);
    QTest::keyClicks(form->ResultMemo, QStringLiteral("note"));
    const QString results = form->ResultMemo->toPlainText();
    QVERIFY(results.endsWith(QStringLiteral("Lo the data:\n 01 02 03\nnote")));
    QCOMPARE(Speak(form->ResultMemo).text, results);
}

void MainFormTest::splitterDragResizesOnlyItsControl_data()
{
    QTest::addColumn<QString>("splitter");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("width");
    // ResultMemo starts 354 wide, so a column can grow to 121 + 354 - 30.
    for (const char* pair : {"Splitter1 CardList", "Splitter2 Panel2"}) {
        const QStringList names = QString::fromLatin1(pair).split(QLatin1Char(' '));
        // Both columns start 121 wide: 121 + 50 = 171 here and 121 - 60 = 61 in the next row. The
        // last two drags go past the limits and stop at 30 and 445.
        QTest::addRow("%s wider", pair) << names[0] << names[1] << 50 << 171;
        QTest::addRow("%s narrower", pair) << names[0] << names[1] << -60 << 61;
        QTest::addRow("%s stops at 30", pair) << names[0] << names[1] << -500 << 30;
        QTest::addRow("%s leaves ResultMemo 30", pair) << names[0] << names[1] << 900 << 445;
    }
}

void MainFormTest::splitterDragResizesOnlyItsControl()
{
    QFETCH(QString, splitter);
    QFETCH(QString, control);
    QFETCH(int, dx);
    QFETCH(int, width);
    const auto form = ShownForm();
    auto* bar = form->findChild<DockSplitter*>(splitter);
    QWidget* resized = form->findChild<QWidget*>(control);
    QCOMPARE(bar->cursor().shape(), Qt::SplitHCursor);
    QCOMPARE(bar->ResizedControl(), resized);

    // Walks the columns from the left and adds up the expected widths. With CardList at 171,
    // Panel2 must start at 174, Splitter2 at 295 and Panel1 at 298, and ResultMemo gets the rest:
    // 435 to 739, which is 304 or 50 less than its first width.
    auto columnsFit = [&] {
        // Left to right with no gaps, each at its width, ResultMemo last.
        int x = 0;
        for (QWidget* column : {static_cast<QWidget*>(form->CardList), static_cast<QWidget*>(form->Splitter1),
                                static_cast<QWidget*>(form->Panel2), static_cast<QWidget*>(form->Splitter2),
                                static_cast<QWidget*>(form->Panel1)}) {
            QCOMPARE(column->x(), x);
            QCOMPARE(column->height(), 196);
            const int expected = column == resized ? width
                                 : column == form->Panel1 ? 137
                                 : column == form->Splitter1 || column == form->Splitter2 ? 3 : 121;
            QCOMPARE(column->width(), expected);
            x += expected;
        }
        QCOMPARE(form->ResultMemo->geometry(), QRect(x, 0, 739 - x, 196));
    };
    Drag(bar, dx, columnsFit);   // live, while the button is still down
    columnsFit();
    if (control == QLatin1String("Panel2"))
        QCOMPARE(form->IOEdit->geometry(), QRect(1, 174, width - 2, 21));
}

void MainFormTest::windowResizeChangesOnlyResultMemo()
{
    const auto form = ShownForm();
    form->resize(900, 300);
    // The resize may arrive a little later through the event loop, so the first check waits. The
    // others follow directly, as the same layout pass places those controls. ResultMemo takes the
    // whole gain in width, 900 - 385 = 515.
    QTRY_COMPARE(form->ResultMemo->geometry(), QRect(385, 0, 515, 300));
    QCOMPARE(form->CardList->geometry(), QRect(0, 0, 121, 300));
    QCOMPARE(form->Splitter1->geometry(), QRect(121, 0, 3, 300));
    QCOMPARE(form->Panel2->geometry(), QRect(124, 0, 121, 300));
    QCOMPARE(form->Splitter2->geometry(), QRect(245, 0, 3, 300));
    QCOMPARE(form->Panel1->geometry(), QRect(248, 0, 137, 300));
    // Panel2's new height of 300 less two pixels of bevel and the 21 of IOEdit leaves 277.
    // WaitLabel, placed at a fixed size in Panel1, does not stretch.
    QCOMPARE(form->IOList->geometry(), QRect(1, 1, 119, 277));
    QCOMPARE(form->IOEdit->geometry(), QRect(1, 278, 119, 21));
    QCOMPARE(form->WaitLabel->geometry(), QRect(8, 104, 121, 81));
}

// Supplies main with a QApplication, which the widgets need. The moc output is included after it
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(MainFormTest)
#include "main_form_tests.moc"
