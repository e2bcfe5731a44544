/*
 * Builds the main window's controls and turns their events into port commands and interrupt waits.
 * The constructor creates, connects and lays out the controls, surveys the cards through
 * FormCreate and opens the report channel as its last step; the destructor closes it. Port
 * commands and resent lines go through HistoryOf, which lets the shared history code work on a
 * list view. Placement has one path: a resize, a splitter drag and the start-up all end in
 * ArrangeControls, which combines Columns with the client size. Handlers of keys and clicks run
 * inside RunReportingErrors.
 */
#include "main_unit.h"

#include "caption_label.h"
#include "card_survey.h"
#include "command_history.h"
#include "dock_splitter.h"
#include "error_report.h"
#include "hex.h"
#include "history_watch_menu.h"
#include "line_list_model.h"
#include "line_list_view.h"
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

#include <optional>
#include <string>
#include <string_view>

namespace cardbench {

namespace {

// Returns the same pointer with its own type, so that a control can be made, named and stored in
// its member in one expression.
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

// The size is passed along because a string_view need not end in a null character.
QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The character a key press types, as the edit would receive it: Enter is a
// carriage return, Ctrl+Enter a line feed.
QChar TypedChar(const QKeyEvent& event)
{
    // Tested before the event's text, so the main and the keypad Enter give the same result and
    // Ctrl+Enter stays distinct: its line feed is not the carriage return that sends a command.
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)
        return (event.modifiers() & Qt::ControlModifier) ? QLatin1Char('\n') : QLatin1Char('\r');
    // A press with no text, such as an arrow key, or with several characters becomes the null
    // character, which eventFilter leaves to the edit.
    return event.text().size() == 1 ? event.text().front() : QChar();
}

// IOList as the shared command history rule sees it.
class HistoryOf : public HistoryList {
public:
    // Holds a reference and no state of its own, so one is made on the stack for each command; the
    // list must outlive it.
    explicit HistoryOf(LineListView& list) : list_(list) {}

    int Append(std::string_view line) override { return list_.Lines()->Append(FromUtf8(line)); }
    void Select(int row) override
    {
        const QModelIndex line = list_.model()->index(row, 0);
        list_.setCurrentIndex(line);
        list_.scrollTo(line);
    }
    void ClearSelection() override { list_.clearSelection(); }
    std::optional<std::string> SelectedLine() const override
    {
        // The list allows one selected line, so the first index is the whole selection.
        const QModelIndexList selected = list_.selectionModel()->selectedIndexes();
        if (selected.isEmpty())
            return std::nullopt;
        return list_.Lines()->Line(selected.first().row()).toStdString();
    }

private:
    LineListView& list_;
};

} // namespace

TMainForm::TMainForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("MainForm"));
    setFont(WindowFont());

    CardList = Named(new LineListView(this), "CardList", tr("Cards"),
                     tr("Cards found by the driver: index, id and base address, or the failed query"));

    Splitter1 = Named(SplitterFor(CardList, Columns.cardListWidth), "Splitter1", tr("Cards splitter"),
                      tr("Drag to change the width of the card list"));

    Panel2 = Named(RaisedPanel(this), "Panel2", tr("Port commands"),
                   tr("Port command entry and the history of answers"));
    IOList = Named(new LineListView(Panel2), "IOList", tr("Command history"),
                   tr("Answers of port commands; double-click a line to send it again"));
    IOEdit = Named(new QLineEdit(QStringLiteral("300<00"), Panel2), "IOEdit", tr("Port command"),
                   tr("Type a port command, such as 300<00 or 1+4>00, and press Enter"));
    // The filter sees key presses before the edit does, which is what allows Enter to be
    // swallowed.
    IOEdit->installEventFilter(this);

    Splitter2 = Named(SplitterFor(Panel2, Columns.panel2Width), "Splitter2", tr("Command history splitter"),
                      tr("Drag to change the width of the command history"));

    Panel1 = Named(RaisedPanel(this), "Panel1", tr("Interrupt waits"),
                   tr("Start waits for a card's interrupt and see which are pending"));
    IRQCardEdit = Named(new QLineEdit(QStringLiteral("0"), Panel1), "IRQCardEdit",
                        tr("Interrupt card"), tr("Card to wait on, in hexadecimal"));
    IRQWaitButton = Named(new QPushButton(tr("Wait For IRQ"), Panel1), "IRQWaitButton",
                          tr("Wait For IRQ"), tr("Start a wait for the card's interrupt"));
    IRQWaitDataButton = Named(new QPushButton(tr("Wait For IRQ Data"), Panel1), "IRQWaitDataButton",
                              tr("Wait For IRQ Data"),
                              tr("Start a wait for the card's interrupt and the three bytes it delivers"));
    for (QPushButton* button : {IRQWaitButton, IRQWaitDataButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // Read by its caption: an accessible name would hide the pending waits.
    WaitLabel = Named(new CaptionLabel(tr("No Waiting"), Panel1), "WaitLabel", QString(),
                      tr("Pending waits"));
    // Plain text shows a caption literally, even if it contains characters that look like markup.
    WaitLabel->setTextFormat(Qt::PlainText);
    WaitLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    WaitLabel->setWordWrap(false);

    ResultMemo = Named(new TextMemo(this), "ResultMemo", tr("Results"),
                       tr("The card count and the results of interrupt waits; you may type notes here"));

    OfferWatchMenu(IOList, this);
    connect(IOList, &LineListView::DoubleClicked, this,
            [this] { RunReportingErrors([this] { IOListDblClick(IOList); }); });
    connect(IRQWaitButton, &QPushButton::clicked, this,
            [this] { RunReportingErrors([this] { IRQWaitButtonClick(IRQWaitButton); }); });
    connect(IRQWaitDataButton, &QPushButton::clicked, this,
            [this] { RunReportingErrors([this] { IRQWaitDataButtonClick(IRQWaitDataButton); }); });

    // Each call places its second control after its first, so the pairs must run in this order to
    // form one chain from CardList to ResultMemo.
    setTabOrder(CardList, IOList);
    setTabOrder(IOList, IOEdit);
    setTabOrder(IOEdit, IRQCardEdit);
    setTabOrder(IRQCardEdit, IRQWaitButton);
    setTabOrder(IRQWaitButton, IRQWaitDataButton);
    setTabOrder(IRQWaitDataButton, ResultMemo);

    // Qt holds back the resize event of a hidden widget until it is shown, so the controls are
    // arranged by a direct call here. Centring comes after the size is set, as it depends on it.
    resize(739, 196);
    ArrangeControls();
    CentreFrameOnScreen(this);

    RunReportingErrors([this] { FormCreate(this); });
    CardList->setFocus();

    // Last, as it may fail: from here on the waits report into this window,
    // and the destructor closes the channel again. A failure before this
    // point leaves nothing referring to the half-made window.
    ReportPump = new WaitReportPump(this);
    // The function captures the pump's pointer rather than the form, so a worker that calls it
    // reads none of the form's members.
    ReportHandOver::Open(*this, [pump = ReportPump] { pump->Wake(); });
}

TMainForm::~TMainForm()
{
    // This runs before QWidget's destructor deletes the children, so the pump still exists while
    // the channel closes.
    ReportHandOver::Close();
}

void TMainForm::FormCreate(QObject*)
{
    // The constructor has already arranged the controls once; the new docking shows only after
    // they are arranged again.
    Columns.ioEditDocked = true;
    ArrangeControls();
    SurveyCards([this](std::string_view line) { ResultMemo->AppendLine(FromUtf8(line)); },
                [this](std::string_view line) { CardList->Lines()->Append(FromUtf8(line)); });
}

void TMainForm::IOEditKeyPress(QObject*, QChar& key)
{
    if (key == QLatin1Char('\r')) {
        // Cleared before the command runs, so the key counts as swallowed even if the command
        // throws.
        key = QChar();
        RunIOCommand(IOEdit->text());
    }
}

void TMainForm::IOListDblClick(QObject*)
{
    HistoryOf history(*IOList);
    RunSelectedHistoryLine(history);
}

void TMainForm::IRQWaitButtonClick(QObject*)
{
    // The card number is read as hexadecimal: "10" means card 16.
    TWaitThread::StartWait<TWaitThread>(ParseHex(IRQCardEdit->text().toStdString()));
}

void TMainForm::IRQWaitDataButtonClick(QObject*)
{
    // StartWait is called as for the plain wait; the template argument alone selects the thread
    // class that also fetches the data.
    TWaitThread::StartWait<TWaitDataThread>(ParseHex(IRQCardEdit->text().toStdString()));
}

void TMainForm::RunIOCommand(const QString& text)
{
    HistoryOf history(*IOList);
    // The namespace is needed: inside the class, the plain name finds the member function and
    // hides the shared one.
    cardbench::RunIOCommand(text.toStdString(), history);
}

void TMainForm::ArrangeControls()
{
    // The layout is computed for kBaseDpi whatever the screen's own resolution. Each rectangle is
    // relative to the control's parent, so those of IOList and IOEdit count from the corner of
    // Panel2.
    const FormPlacement p = PlaceControls(width(), height(), Columns, kBaseDpi);
    const auto place = [](QWidget* control, const Rect& r) {
        control->setGeometry(r.left, r.top, r.width, r.height);
    };
    place(CardList, p.cardList);
    place(Splitter1, p.splitter1);
    place(Panel2, p.panel2);
    place(IOList, p.ioList);
    place(IOEdit, p.ioEdit);
    place(Splitter2, p.splitter2);
    place(Panel1, p.panel1);
    place(IRQCardEdit, p.irqCardEdit);
    place(IRQWaitButton, p.irqWaitButton);
    place(IRQWaitDataButton, p.irqWaitDataButton);
    place(WaitLabel, p.waitLabel);
    place(ResultMemo, p.resultMemo);
}

DockSplitter* TMainForm::SplitterFor(QWidget* resized, int& columnWidth)
{
    // ResultMemo is looked up through the form at each call because both splitters are made before
    // it exists. columnWidth is kept by reference, so it must be a field that lives as long as the
    // splitter, as those of Columns do.
    return new DockSplitter(
        this, resized, [this] { return ResultMemo->width(); },
        [this, &columnWidth](int width) {
            columnWidth = width;
            ArrangeControls();
        });
}

void TMainForm::AppendResultLine(std::string_view line)
{
    ResultMemo->AppendLine(FromUtf8(line));
}

void TMainForm::SetWaitLabelCaption(std::string_view caption)
{
    WaitLabel->setText(FromUtf8(caption));
}

void TMainForm::ReportWaitFailure(std::string_view message)
{
    ShowErrorReport(std::string(message));
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ArrangeControls();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == IOEdit && event->type() == QEvent::KeyPress) {
        QChar key = TypedChar(*static_cast<QKeyEvent*>(event));
        if (key.isNull())
            return false;
        // The handler may change key through its reference. Typing "3" leaves it as it is, the
        // filter returns false and the edit inserts the digit; Enter comes back as null, the
        // filter returns true and the edit does not receive it.
        RunReportingErrors([&] { IOEditKeyPress(IOEdit, key); });
        return key.isNull();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace cardbench
