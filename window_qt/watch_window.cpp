/*
 * Repeats the watched port reads on a timer and shows their latest values as rows. Row i of Rows
 * shows watch i of watch_, so adding, removing and clearing must change both together. Tick lets
 * watch_ read when a round is due, then copies the results into item roles, from which
 * WatchRowDelegate paints. A read that throws ends all the watches, and closing the window does
 * the same before deleting it.
 */
#include "watch_window.h"

#include "error_report.h"
#include "watch_row_delegate.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace cardbench {

namespace {

const QLatin1String kObjectName("WatchWindow");

// Without rounds due (a long interval) the rows are still redrawn this often,
// so that a change's mark goes off on time.
constexpr int kLongestTickMs = 100;

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The column titles above the rows, where the rows draw their columns.
QWidget* ColumnHeader(QWidget* parent, int frame)
{
    auto* header = new QWidget(parent);
    const struct {
        const char* title;
        int left;
    } columns[] = {{QT_TRANSLATE_NOOP("WatchWindow", "Read"), WatchRowDelegate::AnswerLeft()},
                   {QT_TRANSLATE_NOOP("WatchWindow", "Value"), WatchRowDelegate::ValueLeft()},
                   {QT_TRANSLATE_NOOP("WatchWindow", "Bits"), WatchRowDelegate::BitsLeft()},
                   {QT_TRANSLATE_NOOP("WatchWindow", "Changes"), WatchRowDelegate::ChangesLeft()}};
    int height = 0;
    for (const auto& column : columns) {
        // The titles were only marked for translation in the table; they are looked up here, under
        // the same context name.
        auto* title = new QLabel(QCoreApplication::translate("WatchWindow", column.title), header);
        // The list's frame pushes its rows inwards, so the titles move by the same width to stay
        // above their columns.
        title->move(column.left + frame, 0);
        title->adjustSize();
        height = std::max(height, title->height());
    }
    // The labels are placed by hand, without a layout that could tell the header's height, so the
    // tallest label sets it.
    header->setFixedHeight(height);
    return header;
}

} // namespace

// Keeps one Watch window per main window by searching its direct children for the object name,
// which closeEvent empties.
WatchWindow* WatchWindow::Of(QWidget* mainWindow)
{
    if (auto* open = mainWindow->findChild<WatchWindow*>(kObjectName, Qt::FindDirectChildrenOnly))
        return open;
    return new WatchWindow(mainWindow);
}

WatchWindow::WatchWindow(QWidget* mainWindow) : QWidget(mainWindow, Qt::Tool)
{
    setObjectName(kObjectName);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Watch"));

    Warning = new QLabel(tr("Every watched read is a real port read, repeated: where reading a port "
                            "acknowledges an interrupt or takes a byte from a FIFO, each read does it again."),
                         this);
    Warning->setWordWrap(true);
    Warning->setObjectName(QStringLiteral("Warning"));

    Rows = new QListWidget(this);
    Rows->setObjectName(QStringLiteral("Rows"));
    Rows->setAccessibleName(tr("Watched reads"));
    Rows->setAccessibleDescription(tr("One row per watched read: its answer, bits and changes; "
                                      "Delete stops the selected one"));
    // The list does not take ownership of its delegate; the parent argument is what gets it
    // deleted.
    Rows->setItemDelegate(new WatchRowDelegate(Rows));
    Rows->setUniformItemSizes(true);
    Rows->setSelectionMode(QAbstractItemView::SingleSelection);
    Rows->setContextMenuPolicy(Qt::CustomContextMenu);
    // Delete and Shift+F10 arrive at the list when it has the focus, so they are caught there.
    Rows->installEventFilter(this);
    connect(Rows, &QWidget::customContextMenuRequested, this, &WatchWindow::ShowRowMenu);

    auto* intervalLabel = new QLabel(tr("&Interval (ms):"), this);
    IntervalEdit = new QSpinBox(this);
    IntervalEdit->setObjectName(QStringLiteral("IntervalEdit"));
    IntervalEdit->setAccessibleName(tr("Interval in milliseconds"));
    IntervalEdit->setAccessibleDescription(tr("Time between two rounds of reads, 0 for as fast as possible"));
    // The range comes before the value, because a spin box clamps its value to the range in force
    // and starts with a maximum of 99.
    IntervalEdit->setRange(0, int(std::chrono::milliseconds(kLongestWatchInterval).count()));
    IntervalEdit->setValue(int(kDefaultWatchInterval.count()));
    intervalLabel->setBuddy(IntervalEdit);
    // Connected after the first setValue, since SetInterval uses timer_, which is not made yet;
    // the constructor calls SetInterval itself once it is.
    connect(IntervalEdit, &QSpinBox::valueChanged, this, &WatchWindow::SetInterval);
    auto* hint = new QLabel(tr("Delete stops the selected row."), this);

    auto* controls = new QHBoxLayout;
    controls->addWidget(intervalLabel);
    controls->addWidget(IntervalEdit);
    controls->addStretch();
    controls->addWidget(hint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Warning);
    layout->addWidget(ColumnHeader(this, Rows->frameWidth()));
    layout->addWidget(Rows, 1);
    layout->addLayout(controls);
    setTabOrder(Rows, IntervalEdit);

    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] { RunReportingErrors([this] { Tick(); }); });
    SetInterval(IntervalEdit->value());

    resize(WatchRowDelegate::ChangesLeft() + 90, 260);
}

void WatchWindow::Watch(const QString& read)
{
    const std::string text = read.toStdString();
    const auto& watches = watch_.Watches();
    // The command text is compared character for character. Asking for the same read again selects
    // its row instead of adding a second watch.
    const auto already = std::find_if(watches.begin(), watches.end(),
                                      [&](const WatchedPort& port) { return port.command == text; });
    if (already != watches.end()) {
        Rows->setCurrentRow(int(already - watches.begin()));
        return;
    }
    // Added before the row is made, so that a throw here leaves no row without a watch.
    watch_.Add(text);
    auto* row = new QListWidgetItem(Rows);
    row->setData(Qt::AccessibleDescriptionRole, tr("Delete stops this watch"));
    Rows->setCurrentItem(row);
    // Fills the new row at once instead of at the next timeout. If this throws, the list has
    // already been emptied and row is gone, so row must not be used afterwards.
    Tick();
}

void WatchWindow::StopSelected()
{
    // The current row is -1 when there is none.
    const int row = Rows->currentRow();
    if (row < 0 || row >= int(watch_.Watches().size()))
        return;
    watch_.Remove(std::size_t(row));
    // takeItem hands the item over to the caller, who has to delete it.
    delete Rows->takeItem(row);
}

void WatchWindow::Tick()
{
    try {
        watch_.ReadIfDue();
    } catch (...) {
        // A read the driver refused: the watch stops rather than report the
        // same error at every round.
        watch_.Clear();
        Rows->clear();
        // Passed on to the timer's error reporting or to the caller of Watch; the rows are not
        // refreshed.
        throw;
    }
    RefreshRows();
}

// Until a watch has an answer, its row shows the command in that column.
void WatchWindow::RefreshRows()
{
    // Taken once, so that all rows judge the age of their marks against the same moment.
    const auto now = watch_.Now();
    const auto& watches = watch_.Watches();
    for (int i = 0; i < Rows->count() && i < int(watches.size()); ++i) {
        const WatchedPort& port = watches[std::size_t(i)];
        QListWidgetItem* row = Rows->item(i);
        const QString sentence = FromUtf8(WatchSentence(port));
        // Only what differs, so a screen reader hears of real changes only.
        const auto set = [row](int role, const QVariant& value) {
            if (row->data(role) != value)
                row->setData(role, value);
        };
        set(kWatchAnswerRole, FromUtf8(port.answer.empty() ? port.command : port.answer));
        set(kWatchValueRole, quint32(port.value));
        set(kWatchBitsRole, port.bits);
        set(kWatchMarkedRole, quint32(MarkedBits(port, now)));
        set(kWatchChangesRole, qulonglong(port.changes));
        set(Qt::DisplayRole, sentence);
        set(Qt::AccessibleTextRole, sentence);
        set(Qt::ToolTipRole, sentence);
    }
}

void WatchWindow::SetInterval(int milliseconds)
{
    watch_.SetInterval(std::chrono::milliseconds(milliseconds));
    // The timer may run faster than the rounds: at 1000 ms it ticks every 100 ms and ReadIfDue
    // decides when to read, at 20 ms it ticks every 20, and at 0 it fires whenever the event loop
    // is free.
    timer_->start(std::min(milliseconds, kLongestTickMs));
}

void WatchWindow::ShowRowMenu(const QPoint& at)
{
    // A click below the last row falls back to the current one; with neither, no menu opens.
    QListWidgetItem* row = Rows->itemAt(at);
    if (!row)
        row = Rows->currentItem();
    if (!row)
        return;
    // StopSelected works on the current row, so the row the menu is for must become it first.
    Rows->setCurrentItem(row);
    QMenu menu(this);
    QAction* stop = menu.addAction(tr("&Stop"));
    // The timer keeps ticking while the menu is open and may empty the list, so row is not used
    // after this; StopSelected looks up the current row again. A dismissed menu returns null,
    // which does not match stop.
    if (menu.exec(Rows->viewport()->mapToGlobal(at)) == stop)
        StopSelected();
}

void WatchWindow::closeEvent(QCloseEvent* event)
{
    // Every watch stops now; the window goes once the event is over, and a
    // new Watch makes a new one.
    timer_->stop();
    watch_.Clear();
    Rows->clear();
    // Deletion comes later, through the event loop. Without its name, the closing window is not
    // found by Of in the meantime.
    setObjectName(QString());
    QWidget::closeEvent(event);
}

void WatchWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Goes through closeEvent, so Escape stops the watches just as the close button does.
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
            // Reported as handled, so the list does not process the key as well.
            return true;
        }
        // Shift+F10 is the context-menu key of keyboards without one.
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
            // The menu opens at the middle of the current row, in the viewport coordinates that
            // ShowRowMenu expects; without a current row the key is consumed and nothing opens.
            if (QListWidgetItem* row = Rows->currentItem())
                ShowRowMenu(Rows->visualItemRect(row).center());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace cardbench
