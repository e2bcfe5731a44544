// The start-up baseline: an empty Qt window of cardbench's size.

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(739, 196);
    window.show();
    return QApplication::exec();
}
