#pragma once

// The Watch tool window: port reads repeated at an interval, one row each,
// with their bits and how often they changed. One per main window, opened
// from the command history's context menu.

#include "port_watch.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QSpinBox;
class QTimer;

namespace cardbench {

class WatchWindow : public QWidget {
    Q_OBJECT

public:
    // The main window's Watch window, made (hidden) if it has none. Closing
    // it destroys it, and with it every watch.
    static WatchWindow* Of(QWidget* mainWindow);

    // Watches the read (a row at the end, selected), or selects its row if it
    // is already watched. Throws, adding nothing, if it is not a read.
    void Watch(const QString& read);
    // Stops the selected row's watch.
    void StopSelected();
    // Runs a round if one is due and redraws what changed; the timer's work.
    void Tick();

    QListWidget* Rows;
    QSpinBox* IntervalEdit; // milliseconds
    QLabel* Warning;

    const PortWatch& Watches() const { return watch_; }

protected:
    explicit WatchWindow(QWidget* mainWindow);
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetInterval(int milliseconds);
    void RefreshRows();
    void ShowRowMenu(const QPoint& at);

    PortWatch watch_;
    QTimer* timer_;
};

} // namespace cardbench
