#include "history_watch_menu.h"

#include "error_report.h"
#include "line_list_model.h"
#include "line_list_view.h"
#include "port_watch.h"
#include "watch_window.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QTableView>
#include <QMenu>

namespace cardbench {

namespace {

class HistoryWatchMenu : public QObject {
public:
    HistoryWatchMenu(LineListView* history, QWidget* mainWindow)
        : QObject(history), history_(history), mainWindow_(mainWindow)
    {
        // Mouse menus come to the viewport, keyboard ones to the list.
        history->installEventFilter(this);
        history->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ContextMenu) {
            const auto* menu = static_cast<QContextMenuEvent*>(event);
            // A mouse position arrives in viewport coordinates, as indexAt expects. A keyboard
            // request points at no particular line, so the selection or the current line decides.
            Offer(menu->reason() == QContextMenuEvent::Mouse ? history_->indexAt(menu->pos())
                                                             : KeyboardLine());
            // Consumed even when no menu appeared, so the list and its parents do not handle the
            // request again.
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            // Shift+F10 is the context-menu key of keyboards without one.
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
                Offer(KeyboardLine());
                return true;
            }
        }
        return false;
    }

private:
    // The selected line, else the one with the keyboard focus.
    QModelIndex KeyboardLine() const
    {
        const QModelIndexList selected = history_->selectionModel()->selectedIndexes();
        return selected.isEmpty() ? history_->currentIndex() : selected.first();
    }

    void Offer(const QModelIndex& line)
    {
        if (!line.isValid())
            return;
        // Copied before the menu opens, because exec runs an event loop in which the list may
        // change.
        const QString text = history_->Lines()->Line(line.row());
        if (!IsWatchableRead(text.toStdString()))
            return;
        history_->setCurrentIndex(line);
        QMenu menu(history_);
        menu.setObjectName(QStringLiteral("HistoryMenu"));
        QAction* watch = menu.addAction(QObject::tr("&Watch"));
        const QRect row = history_->visualRect(line);
        // Placed under the row rather than at the pointer, so mouse and keyboard requests open the
        // menu in the same place.
        const QPoint at = history_->viewport()->mapToGlobal(row.bottomLeft());
        // exec returns null when the menu is dismissed, which also ends here.
        if (menu.exec(at) != watch)
            return;
        RunReportingErrors([&] {
            WatchWindow* window = WatchWindow::Of(mainWindow_);
            window->Watch(text);
            window->show();
            window->raise();
            window->activateWindow();
            window->Rows->setFocus();
        });
    }

    LineListView* history_;
    QWidget* mainWindow_;
};

} // namespace

void OfferWatchMenu(LineListView* history, QWidget* mainWindow)
{
    // The list is the filter's parent and deletes it, so no pointer is kept.
    new HistoryWatchMenu(history, mainWindow);
}

} // namespace cardbench
