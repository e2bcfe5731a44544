// A second start-up reference: the empty window with one line of text and
// an accessible name, i.e. the fonts and the accessibility bridge that any
// window showing text pays for before it is mapped. Built twice: as plain Qt,
// and with cardbench's own font set-up loaded first (WITH_FONT_LOADER), which
// is the least a window showing text can cost here.

#include <QApplication>
#include <QLabel>
#include <QWidget>

#ifdef WITH_FONT_LOADER
#include "font_configuration.h"
#endif

int main(int argc, char* argv[])
{
#ifdef WITH_FONT_LOADER
    cardbench::LoadFontConfiguration();
#endif
    QApplication application(argc, argv);
    QWidget window;
    window.resize(739, 196);
    auto* label = new QLabel(QStringLiteral("No Waiting"), &window);
    label->setAccessibleName(QStringLiteral("Pending waits"));
    window.show();
    return QApplication::exec();
}
