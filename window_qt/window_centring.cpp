/*
 * Centres a window's outer frame in two stages. CentreFrameOnScreen places the window from its
 * frame margins if they can be had, else from its client size. It then leaves a FrameCentring on
 * the window, which corrects the place at the first Move or Show that finds a frame, and deletes
 * itself.
 */
#include "window_centring.h"

#include "frame_extents.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace cardbench {

namespace {

// A 800 by 600 size on a 1920 by 1080 screen at (0, 0) gives (560, 240).
QPoint CentredTopLeft(const QRect& screen, const QSize& size)
{
    return screen.topLeft() + QPoint((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2);
}

// Watches the window until its frame is known, then centres the frame once.
class FrameCentring : public QObject {
public:
    explicit FrameCentring(QWidget* window) : QObject(window), window_(window)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::Show))
            CentreOnceFramed();
        return false;
    }

private:
    void CentreOnceFramed()
    {
        const QRect frame = window_->frameGeometry();
        const QRect client = window_->geometry();
        // Equal rectangles mean that no frame has been added yet, so the filter stays and waits
        // for a later event.
        if (!window_->isVisible() || frame == client)
            return;
        const QScreen* screen = window_->screen();
        if (!screen)
            return;
        // Removed before the move below, whose own Move event would otherwise come back in here.
        // Deletion is deferred because eventFilter is still running on this object.
        window_->removeEventFilter(this);
        deleteLater();
        const QPoint target = CentredTopLeft(screen->geometry(), frame.size());
        if (frame.topLeft() != target)
            window_->move(target);
    }

    QPointer<QWidget> window_;
};

} // namespace

void CentreFrameOnScreen(QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    if (const std::optional<QMargins> frame = FrameExtentsBeforeShow(window)) {
        // The client area's place inside the frame, given as the client area's
        // own geometry, which the window manager keeps as it is.
        const QPoint frameTopLeft = CentredTopLeft(screen->geometry(), window->size().grownBy(*frame));
        window->setGeometry(QRect(frameTopLeft + QPoint(frame->left(), frame->top()), window->size()));
    } else {
        window->move(CentredTopLeft(screen->geometry(), window->size()));
    }
    new FrameCentring(window);
}

} // namespace cardbench
