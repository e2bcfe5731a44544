#pragma once

class QWidget;

namespace cardbench {

class LineListView;

// Gives the command history a context menu (right click, the context-menu
// key, Shift+F10) with "Watch" for a line that is a read's answer; other
// lines get no menu. Watch opens the main window's Watch window, or adds to
// it, with that read.
void OfferWatchMenu(LineListView* history, QWidget* mainWindow);

} // namespace cardbench
