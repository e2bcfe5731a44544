/*
 * Builds the main window and connects the operator's actions to port commands and interrupt waits.
 * The constructor creates the docked columns, arranges them, surveys the cards and finally opens
 * the channel for wait reports. Enter in IOEdit and a double-click in IOList both end in
 * RunIOCommand, which appends the answer to IOList, while the two buttons start waits on the card
 * entered in IRQCardEdit. Reports from waits are run by ReportPump in the window's own thread and
 * show up in ResultMemo, WaitLabel or an error report.
 */
#include "main_unit.h"

#include "caption_label.h"
#include "card_survey.h"
#include "dock_layout.h"
#include "dock_splitter.h"
#include "error_report.h"
#include "hex.h"
#include "line_list_model.h"
#include "line_list_view.h"
#include "port_command.h"
#include "text_memo.h"
#include "wait_report_pump.h"
#include "wait_threads.h"
#include "window_centring.h"
#include "window_font.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>
#include <string_view>

namespace cardbench {

namespace {

// Hands back the pointer it was given, with its own type, so that a control can be created, named
// and stored in its member in one expression.
template <class Control>
Control* Named(Control* control, const char* name, const QString& accessibleName,
               const QString& description)
{
    control->setObjectName(QLatin1String(name));
    control->setAccessibleName(accessibleName);
    control->setAccessibleDescription(description);
    return control;
}

QFrame* RaisedPanel(QWidget* parent)
{
    auto* panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    return panel;
}

QString FromUtf8(std::string_view text)
{
    // A string_view need not end in a null character, so the length is passed along.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The character a key press types, as the edit would receive it: Enter is a
// carriage return, Ctrl+Enter a line feed.
QChar TypedChar(const QKeyEvent& event)
{
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)
        return (event.modifiers() & Qt::ControlModifier) ? QLatin1Char('\n') : QLatin1Char('\r');
    // Keys that type no single character, such as the arrows, give a null QChar.
    return event.text().size() == 1 ? event.text().front() : QChar();
}

} // namespace

TMainForm::TMainForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("MainForm"));
    setFont(WindowFont());

    CardList = Named(new LineListView(this), "CardList", tr("Cards"),
                     tr("Cards found by the driver: index, id and base address, or the failed query"));
    SetDock(CardList, Dock::Left);
    // Only the width counts here: docking to the left keeps it and sets the height itself. The
    // columns stand in the order they are created, so moving a creation moves the column.
    CardList->resize(121, CardList->height());

    Splitter1 = Named(new DockSplitter(this), "Splitter1", tr("Cards splitter"),
                      tr("Drag to change the width of the card list"));

    Panel2 = Named(RaisedPanel(this), "Panel2", tr("Port commands"),
                   tr("Port command entry and the history of answers"));
    SetDock(Panel2, Dock::Left);
    Panel2->resize(121, Panel2->height());
    IOList = Named(new LineListView(Panel2), "IOList", tr("Command history"),
                   tr("Answers of port commands; double-click a line to send it again"));
    SetDock(IOList, Dock::Client);
    IOEdit = Named(new QLineEdit(QStringLiteral("300<00"), Panel2), "IOEdit", tr("Port command"),
                   tr("Type a port command, such as 300<00 or 1+4>00, and press Enter"));
    IOEdit->setGeometry(1, 174, 119, 21);
    // Key presses for IOEdit now pass through eventFilter() before the edit sees them.
    IOEdit->installEventFilter(this);

    Splitter2 = Named(new DockSplitter(this), "Splitter2", tr("Command history splitter"),
                      tr("Drag to change the width of the command history"));

    Panel1 = Named(RaisedPanel(this), "Panel1", tr("Interrupt waits"),
                   tr("Start waits for a card's interrupt and see which are pending"));
    SetDock(Panel1, Dock::Left);
    Panel1->resize(137, Panel1->height());
    IRQCardEdit = Named(new QLineEdit(QStringLiteral("0"), Panel1), "IRQCardEdit",
                        tr("Interrupt card"), tr("Card to wait on, in hexadecimal"));
    IRQCardEdit->setGeometry(8, 8, 121, 21);
    IRQWaitButton = Named(new QPushButton(tr("Wait For IRQ"), Panel1), "IRQWaitButton",
                          tr("Wait For IRQ"), tr("Start a wait for the card's interrupt"));
    IRQWaitButton->setGeometry(8, 40, 121, 25);
    IRQWaitDataButton = Named(new QPushButton(tr("Wait For IRQ Data"), Panel1), "IRQWaitDataButton",
                              tr("Wait For IRQ Data"),
                              tr("Start a wait for the card's interrupt and the three bytes it delivers"));
    IRQWaitDataButton->setGeometry(8, 72, 121, 25);
    for (QPushButton* button : {IRQWaitButton, IRQWaitDataButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // Read by its caption: an accessible name would hide the pending waits.
    WaitLabel = Named(new CaptionLabel(tr("No Waiting"), Panel1), "WaitLabel", QString(),
                      tr("Pending waits"));
    // By default QLabel guesses the format and would render a caption that looks like markup as
    // rich text.
    WaitLabel->setTextFormat(Qt::PlainText);
    WaitLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    WaitLabel->setWordWrap(false);
    WaitLabel->setGeometry(8, 104, 121, 81);

    ResultMemo = Named(new TextMemo(this), "ResultMemo", tr("Results"),
                       tr("The card count and the results of interrupt waits; you may type notes here"));
    // Takes what the columns leave: 739 - (121 + 3 + 121 + 3 + 137) = 354 pixels at the starting
    // size.
    SetDock(ResultMemo, Dock::Client);

    connect(IOList, &LineListView::DoubleClicked, this,
            [this] { RunReportingErrors([this] { IOListDblClick(IOList); }); });
    connect(IRQWaitButton, &QPushButton::clicked, this,
            [this] { RunReportingErrors([this] { IRQWaitButtonClick(IRQWaitButton); }); });
    connect(IRQWaitDataButton, &QPushButton::clicked, this,
            [this] { RunReportingErrors([this] { IRQWaitDataButtonClick(IRQWaitDataButton); }); });

    // Each call puts its second widget directly after its first, so the calls have to follow the
    // chain from front to back.
    setTabOrder(CardList, IOList);
    setTabOrder(IOList, IOEdit);
    setTabOrder(IOEdit, IRQCardEdit);
    setTabOrder(IRQCardEdit, IRQWaitButton);
    setTabOrder(IRQWaitButton, IRQWaitDataButton);
    setTabOrder(IRQWaitDataButton, ResultMemo);

    resize(739, 196);
    // A hidden widget gets its resize event only when it is shown, so the first layout is run by
    // hand.
    ArrangeDocked(this);
    CentreFrameOnScreen(this);

    RunReportingErrors([this] { FormCreate(this); });
    CardList->setFocus();

    // Last, as it may fail: from here on the waits report into this window,
    // and the destructor closes the channel again. A failure before this
    // point leaves nothing referring to the half-made window.
    ReportPump = new WaitReportPump(this);
    // Wake() only posts an event; the queued reports run later, from the pump's customEvent().
    ReportHandOver::Open(*this, [pump = ReportPump] { pump->Wake(); });
}

// The pump is a child object, deleted by the base class only after this body, so the channel is
// closed while the pump its callback uses still exists.
TMainForm::~TMainForm()
{
    ReportHandOver::Close();
}

void TMainForm::FormCreate(QObject*)
{
    // Until now IOEdit was undocked and IOList filled the whole panel. Arranging again cuts the
    // edit's strip off first: in a panel 196 high with a 1-pixel frame it lands at 194 + 1 - 21 =
    // 174, and IOList keeps the 173 pixels above.
    SetDock(IOEdit, Dock::Bottom);
    ArrangeDocked(Panel2);
    SurveyCards([this](std::string_view line) { ResultMemo->AppendLine(FromUtf8(line)); },
                [this](std::string_view line) { CardList->Lines()->Append(FromUtf8(line)); });
}

// The key is an in-out value: setting it to null tells eventFilter() to swallow the press. Other
// keys, the line feed of Ctrl+Enter included, are left as they are and go on to the edit.
void TMainForm::IOEditKeyPress(QObject*, QChar& key)
{
    if (key == QLatin1Char('\r')) {
        // Cleared before the command runs, so a throw from the command cannot leave the key set.
        key = QChar();
        RunIOCommand(IOEdit->text());
    }
}

void TMainForm::IOListDblClick(QObject*)
{
    const QModelIndexList selected = IOList->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    // The text is fetched before the selection is cleared and before RunIOCommand() appends to the
    // same list.
    const QString text = IOList->Lines()->Line(selected.first().row());
    IOList->clearSelection();
    RunIOCommand(text);
}

// The card number is read as hexadecimal, so "10" means card 16. Both buttons use the same
// StartWait(); the template argument alone decides which kind of wait runs.
void TMainForm::IRQWaitButtonClick(QObject*)
{
    TWaitThread::StartWait<TWaitThread>(ParseHex(IRQCardEdit->text().toStdString()));
}

void TMainForm::IRQWaitDataButtonClick(QObject*)
{
    TWaitThread::StartWait<TWaitDataThread>(ParseHex(IRQCardEdit->text().toStdString()));
}

// Sends the text as a port command and records the answer as a new history line. If the command
// throws, nothing is appended.
void TMainForm::RunIOCommand(const QString& text)
{
    const std::string answer = ExecutePortCommand(text.toStdString());
    const int row = IOList->Lines()->Append(QString::fromStdString(answer));
    // Selecting the new line brings it into view; the selection then goes,
    // so that no history line stays selected.
    const QModelIndex line = IOList->model()->index(row, 0);
    IOList->setCurrentIndex(line);
    IOList->scrollTo(line);
    IOList->clearSelection();
}

void TMainForm::AppendResultLine(std::string_view line)
{
    ResultMemo->AppendLine(FromUtf8(line));
}

void TMainForm::SetWaitLabelCaption(std::string_view caption)
{
    WaitLabel->setText(FromUtf8(caption));
}

// With the default presenter this returns only once the box is closed; its nested event loop goes
// on delivering events meanwhile.
void TMainForm::ReportWaitFailure(std::string_view message)
{
    ShowErrorReport(std::string(message));
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The columns keep their widths and ResultMemo absorbs the change: widening the window from
    // 739 to 800 takes it from 354 to 415. Once the columns fill the window, its width stays at 0.
    ArrangeDocked(this);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == IOEdit && event->type() == QEvent::KeyPress) {
        QChar key = TypedChar(*static_cast<QKeyEvent*>(event));
        if (key.isNull())
            return false;
        RunReportingErrors([&] { IOEditKeyPress(IOEdit, key); });
        // True stops the event here, so a handled Enter never reaches the edit; false lets it
        // through.
        return key.isNull();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace cardbench
