#pragma once

// The Watch tool window: port reads repeated at an interval, one row each,
// with their bits and how often they changed. One per main window, opened
// from the command history's context menu. What it watches, when it reads
// and what each row says is the core's WatchTable; this binds a table view
// to it.

#include "watch_table_model.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimer;

namespace cardbench {

class WatchWindow : public QWidget {
    Q_OBJECT

public:
    // The main window's Watch window, made (hidden, placed clear of the
    // command field and history) if it has none. Closing it destroys it,
    // and with it every watch.
    static WatchWindow* Of(QWidget* mainWindow);

    // Watches the read (a row at the end, selected), or selects the row
    // that watches its port already. Throws, adding nothing, if it is not
    // a read.
    void Watch(const QString& read);
    // Stops the selected row's watch.
    void StopSelected();
    // Reads what is due and redraws what changed; the timer's work. A
    // refused read empties the window and throws.
    void Tick();

    // Records the rows watched now into a trace file (asked for with a
    // file dialog), or stops recording. Throws, recording nothing, when the
    // file cannot be written.
    void StartRecording(const QString& path);
    void StopRecording();

    QTableView* Rows;
    WatchTableModel* Model;
    QSpinBox* IntervalEdit; // milliseconds
    QPushButton* RecordButton; // Record..., or Stop recording
    QLabel* Warning;

    const WatchTable& Watches() const { return Model->Table(); }
    // The one timer, running only while a row is watched.
    const QTimer* Timer() const { return timer_; }

protected:
    explicit WatchWindow(QWidget* mainWindow);
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetInterval(int milliseconds);
    void Schedule(const std::optional<WatchTable::Clock::duration>& next);
    // Column widths and row height from the font; the rows wide enough for
    // 32 bits with no sideways scrolling. Returns the rows' height for n.
    int FitToFont(int rows);
    void SizeAndPlace(QWidget* mainWindow);
    void ShowRowMenu(const QPoint& at);
    void SelectRow(std::optional<std::size_t> row);
    void RecordClicked();
    void ShowRecording();

    QTimer* timer_;
};

} // namespace cardbench
