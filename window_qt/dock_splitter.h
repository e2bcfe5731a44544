#pragma once

#include <QWidget>

#include <functional>

namespace cardbench {

// A 3-pixel bar right of the control it resizes. Dragging it changes only
// that control's width, live, within the limits of SplitterDragWidth; the
// window places the columns again for each new width.
class DockSplitter : public QWidget {
    Q_OBJECT

public:
    // memoWidth tells the width ResultMemo has when a drag begins;
    // setWidth gives the control its new width and places the columns.
    DockSplitter(QWidget* parent, QWidget* resized, std::function<int()> memoWidth,
                 std::function<void(int)> setWidth);

    QWidget* ResizedControl() const { return resized_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* resized_;
    std::function<int()> memoWidth_;
    std::function<void(int)> setWidth_;
    bool dragging_ = false;
    int dragStartX_ = 0;
    int startWidth_ = 0;
    int memoStartWidth_ = 0;
};

} // namespace cardbench
