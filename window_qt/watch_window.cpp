/*
 * Shows the watched reads in a table and keeps their rounds going. Of finds or makes the window,
 * Watch adds a row and reads it at once, and each Tick reads through the model and then has
 * Schedule arm a one-shot timer for the next round. The chain ends when the table names no next
 * round, a read fails, the last row is stopped or the window closes. Tick and the recording
 * methods report failure by throwing, so the signal handlers here run them inside
 * RunReportingErrors, as an exception must not escape into Qt's event loop.
 */
#include "watch_window.h"

#include "error_report.h"
#include "frame_extents.h"
#include "main_unit.h"
#include "line_list_view.h"
#include "watch_bits_delegate.h"
#include "watch_placement.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace cardbench {

namespace {

// Of finds an open window by this name among the main window's children.
const QLatin1String kObjectName("WatchWindow");

// The rows the window opens tall enough for, where the screen allows; and
// the fewest it opens with, to stay clear of the operator's work.
constexpr int kRowsShown = 16;
constexpr int kFewestRowsShown = 4;

// The widest text of each text column: a card's port of 32 bits, and a
// change count of a long day.
const QLatin1String kWidestRead("0+FFF>FFFFFFFF");
const QLatin1String kWidestValue("FFFFFFFF");
const QLatin1String kWidestChanges("0000000");

Rect RectOf(const QRect& rect)
{
    // Width and height are copied rather than right and bottom, because QRect's right() is left +
    // width - 1.
    return {rect.left(), rect.top(), rect.width(), rect.height()};
}

QRect GlobalRect(const QWidget* widget)
{
    // A child's own position is relative to its parent, so it is mapped to the screen to be
    // comparable with the window frames.
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

} // namespace

WatchWindow* WatchWindow::Of(QWidget* mainWindow)
{
    if (auto* open = mainWindow->findChild<WatchWindow*>(kObjectName, Qt::FindDirectChildrenOnly))
        return open;
    // The main window owns it, but closing it deletes it earlier, so a caller must not keep the
    // pointer past a close.
    auto* window = new WatchWindow(mainWindow);
    window->SizeAndPlace(mainWindow);
    return window;
}

WatchWindow::WatchWindow(QWidget* mainWindow) : QWidget(mainWindow, Qt::Tool)
{
    setObjectName(kObjectName);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Watch"));

    const std::string_view warning = WatchWarning();
    Warning = new QLabel(tr(warning.data()), this);
    Warning->setWordWrap(true);
    Warning->setObjectName(QStringLiteral("Warning"));

    Model = new WatchTableModel(this);
    Rows = new QTableView(this);
    Rows->setObjectName(QStringLiteral("Rows"));
    Rows->setModel(Model);
    Rows->setAccessibleName(tr("Watched reads"));
    Rows->setAccessibleDescription(tr("One row per watched read: its answer, value, bits and changes; "
                                      "Delete stops the selected one"));
    Rows->setItemDelegateForColumn(WatchTableModel::kBitsColumn, new WatchBitsDelegate(Rows));
    Rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    Rows->setSelectionMode(QAbstractItemView::SingleSelection);
    Rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Rows->setShowGrid(false);
    Rows->setWordWrap(false);
    // Tab leaves the table for the interval field instead of walking through the cells.
    Rows->setTabKeyNavigation(false);
    Rows->verticalHeader()->hide();
    Rows->horizontalHeader()->setSectionsClickable(false);
    Rows->horizontalHeader()->setHighlightSections(false);
    Rows->horizontalHeader()->setStretchLastSection(true);
    Rows->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter see Delete and Shift+F10 before the table does.
    Rows->installEventFilter(this);
    connect(Rows, &QWidget::customContextMenuRequested, this, &WatchWindow::ShowRowMenu);

    auto* intervalLabel = new QLabel(tr("&Interval (ms):"), this);
    IntervalEdit = new QSpinBox(this);
    IntervalEdit->setObjectName(QStringLiteral("IntervalEdit"));
    IntervalEdit->setAccessibleName(tr("Interval in milliseconds"));
    IntervalEdit->setAccessibleDescription(tr("Time between two rounds of reads, 0 for as fast as possible"));
    IntervalEdit->setRange(0, int(std::chrono::milliseconds(kLongestWatchInterval).count()));
    // Set before valueChanged is connected, so the default does not run SetInterval while timer_
    // is still unset; the table is given it at the end of the constructor.
    IntervalEdit->setValue(int(kDefaultWatchInterval.count()));
    intervalLabel->setBuddy(IntervalEdit);
    connect(IntervalEdit, &QSpinBox::valueChanged, this, &WatchWindow::SetInterval);
    auto* hint = new QLabel(tr("Delete stops the selected row."), this);
    RecordButton = new QPushButton(this);
    RecordButton->setObjectName(QStringLiteral("RecordButton"));
    RecordButton->setAccessibleDescription(tr("Records the watched reads as a Value Change Dump, "
                                              "for logic-analyser programs"));
    connect(RecordButton, &QPushButton::clicked, this, [this] { RunReportingErrors([this] { RecordClicked(); }); });
    // Gives the button its first caption.
    ShowRecording();

    auto* controls = new QHBoxLayout;
    controls->addWidget(intervalLabel);
    controls->addWidget(IntervalEdit);
    controls->addWidget(RecordButton);
    controls->addStretch();
    controls->addWidget(hint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Warning);
    layout->addWidget(Rows, 1);
    layout->addLayout(controls);
    setTabOrder(Rows, IntervalEdit);
    setTabOrder(IntervalEdit, RecordButton);

    // One shot at a time, each at the delay the table gives: exact to the
    // round, and none at all while nothing is watched.
    timer_ = new QTimer(this);
    // A round can therefore never overlap the next: the timer runs again only once Tick has
    // reached Schedule.
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] { RunReportingErrors([this] { Tick(); }); });
    Model->Table().SetInterval(std::chrono::milliseconds(IntervalEdit->value()));
}

// Sets the widths and the row height, and computes the height for the given number of rows without
// applying it. With a header of 25, rows of 24 and a frame of 2, 16 rows give 25 + 384 + 2 = 411.
int WatchWindow::FitToFont(int rows)
{
    const QFontMetrics metrics(Rows->font());
    QHeaderView* header = Rows->horizontalHeader();
    const int padding = 2 * metrics.averageCharWidth();
    // In the order of WatchTableModel::kColumns, as the loop below pairs them by index.
    const int widths[] = {metrics.horizontalAdvance(kWidestRead) + padding,
                          metrics.horizontalAdvance(kWidestValue) + padding,
                          WatchBitsDelegate::CellSize(Rows->font(), 32).width(),
                          metrics.horizontalAdvance(kWidestChanges) + padding};
    int total = 0;
    for (int column = 0; column < Model->columnCount(); ++column) {
        // A title can be wider than the widest cell text, for example when translated.
        const int width = std::max(widths[column], header->sectionSizeHint(column));
        header->resizeSection(column, width);
        total += width;
    }
    // 8 bits will do here, because a bits cell is equally high for any number of bits.
    const int rowHeight = std::max(WatchBitsDelegate::CellSize(Rows->font(), 8).height(), metrics.height() + 4);
    // Fixed rows are not resized to their contents or by dragging, so the height returned below
    // stays right.
    Rows->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Rows->verticalHeader()->setMinimumSectionSize(1);
    Rows->verticalHeader()->setDefaultSectionSize(rowHeight);
    // Room for the vertical scroll bar, so that a long list never needs a
    // sideways one.
    const int frame = 2 * Rows->frameWidth();
    Rows->setMinimumWidth(total + Rows->verticalScrollBar()->sizeHint().width() + frame);
    return header->sizeHint().height() + rows * rowHeight + frame;
}

void WatchWindow::SizeAndPlace(QWidget* mainWindow)
{
    const int rowsHeight = FitToFont(kRowsShown);
    // The second call sets the same widths and row height again; only the height it returns
    // differs.
    const int fewRowsHeight = FitToFont(kFewestRowsShown);
    // Brings the layout up to date with the new minimum width before the size hints below are
    // read.
    layout()->activate();
    const QScreen* screen = mainWindow->screen();
    const QRect area = screen->availableGeometry();
    const QMargins frame = FrameExtentsBeforeShow(this).value_or(QMargins());
    const int width = minimumSizeHint().width();
    // The height of everything but the rows: the warning, the controls and the spacing.
    const int others = sizeHint().height() - Rows->sizeHint().height();
    // With 100 for the others, 411 for the rows and a frame of 38 in all, the height is 511 on a
    // screen area of 1040, but 462 on one of 500.
    const int height = std::min(others + rowsHeight, area.height() - frame.top() - frame.bottom());
    resize(width, height);

    auto* form = qobject_cast<TMainForm*>(mainWindow);
    // Without the main form there is no command field to keep clear of, so the window is sized but
    // not moved.
    if (!form)
        return;
    const QRect keepClear = GlobalRect(form->IOList).united(GlobalRect(form->IOEdit));
    // Placement reckons with outer sizes, so the frame is added to the size and to the fewest
    // height, and taken off again before resize, which sets the inside. move takes the frame's
    // corner and needs no correction.
    const QSize outer = size().grownBy(frame);
    const int fewest = others + fewRowsHeight + frame.top() + frame.bottom();
    const Rect placed = PlaceWatchWindow(RectOf(form->frameGeometry()), RectOf(keepClear),
                                         {0, 0, outer.width(), outer.height()}, RectOf(area), fewest);
    resize(width, placed.height - frame.top() - frame.bottom());
    move(placed.left, placed.top);
}

void WatchWindow::Watch(const QString& read)
{
    const WatchTable::Added added = Model->Watch(read);
    SelectRow(added.row);
    // A read that is watched already only has its row selected. For a new one this Tick also
    // starts the timer, and what it throws goes on to the caller.
    if (added.added)
        Tick(); // read at once
}

void WatchWindow::SelectRow(std::optional<std::size_t> row)
{
    // No row to select, as after the last one is stopped, leaves the selection alone.
    if (!row)
        return;
    Rows->setCurrentIndex(Model->index(int(*row), 0));
    Rows->scrollTo(Rows->currentIndex());
}

void WatchWindow::StopSelected()
{
    const QModelIndex current = Rows->currentIndex();
    if (!current.isValid())
        return;
    SelectRow(Model->Stop(current.row()));
    // With rows left the timer stays armed as it was, and the round it brings works out the next
    // delay.
    if (Model->rowCount() == 0)
        timer_->stop();
}

void WatchWindow::Tick()
{
    const WatchTickResult result = Model->Tick();
    if (result.failure) {
        // The table stopped every watch rather than report the same error
        // at every round.
        timer_->stop();
        // The caption is set before the throw, as nothing after it runs.
        ShowRecording();
        std::rethrow_exception(result.failure);
    }
    // Scheduled before a recording failure is thrown, so the watching goes on although the
    // recording has ended.
    Schedule(result.next);
    if (!result.recordingFailed.empty()) {
        ShowRecording();
        throw std::runtime_error("Recording stopped: " + result.recordingFailed);
    }
}

void WatchWindow::RecordClicked()
{
    if (Model->Table().Recording()) {
        StopRecording();
        return;
    }
    const QString path = QFileDialog::getSaveFileName(this, tr("Record the watch"), QString(),
                                                      tr("Value Change Dump (*.vcd)"));
    // Cancelling the dialog gives an empty path, and nothing is started.
    if (!path.isEmpty())
        StartRecording(path);
}

void WatchWindow::StartRecording(const QString& path)
{
    std::string error;
    const bool started = Model->Table().StartRecording(path.toStdString(), error);
    // Asked of the table whether or not it started, so that the button is right before the error
    // is thrown.
    ShowRecording();
    if (!started)
        throw std::runtime_error("Cannot record to " + path.toStdString() + ": " + error);
}

void WatchWindow::StopRecording()
{
    std::string error;
    const bool closed = Model->Table().StopRecording(error);
    ShowRecording();
    if (!closed)
        throw std::runtime_error("Recording stopped: " + error);
}

void WatchWindow::ShowRecording()
{
    // The caption follows the table rather than a flag kept here, so it is also right when the
    // table ended the recording by itself.
    RecordButton->setText(Model->Table().Recording() ? tr("Stop &recording") : tr("&Record..."));
}

void WatchWindow::Schedule(const std::optional<WatchTable::Clock::duration>& next)
{
    // Starting a running timer restarts it, so at most one shot is pending. A wait of 0.3 ms
    // becomes 1 ms, and one of exactly 20 ms stays 20.
    if (!next) {
        timer_->stop();
        return;
    }
    // Never early: a timer rounds to milliseconds, so the wait is rounded up.
    timer_->start(int(std::chrono::ceil<std::chrono::milliseconds>(*next).count()));
}

void WatchWindow::SetInterval(int milliseconds)
{
    // The table needs the new interval before Tick asks it for the next round. Without that Tick,
    // a change from 1000 to 100 could still wait out the rest of the old second.
    Model->Table().SetInterval(std::chrono::milliseconds(milliseconds));
    // The next round moves with the interval.
    if (Model->rowCount() > 0)
        RunReportingErrors([this] { Tick(); });
}

// The point is in the viewport's coordinates, which is what both the table's signal and visualRect
// give.
void WatchWindow::ShowRowMenu(const QPoint& at)
{
    QModelIndex row = Rows->indexAt(at);
    // A click below the last row falls back to the current one.
    if (!row.isValid())
        row = Rows->currentIndex();
    if (!row.isValid())
        return;
    // StopSelected works on the current row, so the row under the pointer is made current first.
    Rows->setCurrentIndex(Model->index(row.row(), 0));
    QMenu menu(this);
    QAction* stop = menu.addAction(tr("&Stop"));
    // The menu runs its own event loop, so rounds go on while it is open and may empty the table.
    // StopSelected therefore looks the current row up afresh instead of being handed this one.
    if (menu.exec(Rows->viewport()->mapToGlobal(at)) == stop)
        StopSelected();
}

void WatchWindow::changeEvent(QEvent* event)
{
    // Widths and row height follow the new font; the returned height is not used, so the window
    // keeps the height the operator gave it.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FitToFont(kRowsShown);
    QWidget::changeEvent(event);
}

void WatchWindow::closeEvent(QCloseEvent* event)
{
    // Every watch stops now; the window goes once the event is over, and a
    // new Watch makes a new one.
    timer_->stop();
    // Stopped while the rows are still in the table. A failure is reported here, so it does not
    // keep the window from closing.
    RunReportingErrors([this] { StopRecording(); });
    Model->StopAll();
    // The window lives on until its deferred deletion. Without its name Of no longer finds it, and
    // a Watch in the meantime cannot land in a window about to go.
    setObjectName(QString());
    QWidget::closeEvent(event);
}

void WatchWindow::keyPressEvent(QKeyEvent* event)
{
    // A plain tool window does not close on Escape by itself as a dialog does; close() goes
    // through closeEvent, so the watches are ended there.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool WatchWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Rows && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) {
            StopSelected();
            // Swallowed even when no row is selected, so the table never handles Delete itself.
            return true;
        }
        // Shift+F10 is the context-menu key of keyboards without one.
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
            // A key press has no pointer position, so the menu opens at the middle of the current
            // row's first selected cell.
            const QModelIndex current = Rows->currentIndex();
            if (current.isValid())
                ShowRowMenu(Rows->visualRect(current).center());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace cardbench
