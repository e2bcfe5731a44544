/*
 * Stores each widget's dock as a dynamic property and lays docked children out by cutting strips
 * off a free rectangle. The bottom, left and client passes run in that order, each working with
 * what the earlier ones left.
 */
#include "dock_layout.h"

#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace cardbench {

namespace {

constexpr char kDockProperty[] = "cardbenchDock";

bool DocksChildren(const QWidget* parent)
{
    const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return std::any_of(children.begin(), children.end(),
                       [](const QWidget* child) { return DockOf(child) != Dock::None; });
}

} // namespace

void SetDock(QWidget* control, Dock dock)
{
    control->setProperty(kDockProperty, static_cast<int>(dock));
}

Dock DockOf(const QWidget* control)
{
    // A widget without the property yields an invalid QVariant, whose toInt() is 0, the value of
    // Dock::None.
    return static_cast<Dock>(control->property(kDockProperty).toInt());
}

void ArrangeDocked(QWidget* parent)
{
    QRect free = parent->contentsRect();
    const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    auto arrange = [&](Dock dock, auto place) {
        for (QWidget* child : children) {
            if (DockOf(child) == dock && !child->isHidden()) {
                place(child);
                // Runs after place(), because the nested layout starts from the child's new
                // contents rectangle.
                if (DocksChildren(child))
                    ArrangeDocked(child);
            }
        }
    };

    arrange(Dock::Bottom, [&](QWidget* child) {
        const int height = child->height();
        // QRect::bottom() is top + height - 1, hence the + 1: in a free area 100 high from 0, a
        // 20-high child goes to 99 + 1 - 20 = 80.
        child->setGeometry(free.left(), free.bottom() + 1 - height, std::max(0, free.width()), height);
        free.setBottom(free.bottom() - height);
    });
    arrange(Dock::Left, [&](QWidget* child) {
        const int width = child->width();
        child->setGeometry(free.left(), free.top(), width, std::max(0, free.height()));
        free.setLeft(free.left() + width);
    });
    arrange(Dock::Client, [&](QWidget* child) {
        child->setGeometry(free.left(), free.top(), std::max(0, free.width()),
                           std::max(0, free.height()));
    });
}

} // namespace cardbench
