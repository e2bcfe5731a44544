#pragma once

#include <QListView>

namespace cardbench {

class LineListModel;

// A list box of text lines, one 13-pixel row per line, scrolled by whole
// lines, one line selectable at a time. Rows sit at fixed places, so the
// view computes them instead of running QListView's item layout, which
// walks every row on each insertion and makes a long history slow to grow.
// Every QListView placement hook is overridden for that reason.
class LineListView : public QListView {
    Q_OBJECT

public:
    static constexpr int kItemHeight = 13;

    explicit LineListView(QWidget* parent = nullptr);

    LineListModel* Lines() const { return lines_; }

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;

signals:
    // A double click with the left button, after its first click has
    // selected the line under the mouse.
    void DoubleClicked();

protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    QSize viewportSizeHint() const override;

private:
    int RowCount() const;
    int TopRow() const;
    int FullyVisibleRows() const;
    int RowAt(int y) const;

    LineListModel* lines_;
};

} // namespace cardbench
