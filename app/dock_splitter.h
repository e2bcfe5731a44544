#pragma once

#include <QWidget>

namespace cardbench {

// A 3-pixel bar docked to the left, right of the control it resizes. Dragging
// it changes only that control's width, live; the client control takes up
// the difference. Neither may get narrower than kMinSize, so nothing can be
// collapsed by dragging.
class DockSplitter : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 3;
    static constexpr int kMinSize = 30;

    explicit DockSplitter(QWidget* parent);

    // The left-docked sibling whose right edge touches the splitter.
    QWidget* ResizedControl() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* ClientControl() const;

    QWidget* dragged_ = nullptr;
    int dragStartX_ = 0;
    int startWidth_ = 0;
    int maxWidth_ = 0;
};

} // namespace cardbench
