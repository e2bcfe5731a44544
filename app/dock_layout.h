#pragma once

class QWidget;

namespace cardbench {

// Edge docking as in the classic form designers: a control docked to the
// left keeps its width and takes the full height of what is left, one
// docked to the bottom keeps its height and takes the full width, and the
// one client control fills the rest. Splitters between the columns change
// a column's width, never the order.
enum class Dock { None, Left, Bottom, Client };

void SetDock(QWidget* control, Dock dock);
Dock DockOf(const QWidget* control);

// Places the docked children of parent inside its contents rectangle:
// bottom-docked controls first, then left-docked ones from left to right in
// the order they were created, then the client control. Children that dock
// controls of their own are arranged in turn.
void ArrangeDocked(QWidget* parent);

} // namespace cardbench
