// A second start-up reference: the empty window with one line of text and
// an accessible name, i.e. the fonts and the accessibility bridge that any
// window showing text pays for before it is mapped.

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(739, 196);
    auto* label = new QLabel(QStringLiteral("No Waiting"), &window);
    label->setAccessibleName(QStringLiteral("Pending waits"));
    window.show();
    return QApplication::exec();
}
