// cardbench: the bench tool's window program, drawn with Qt (Linux and the
// other free Unix desktops; Windows has its own in window_win32/).

#include "font_configuration.h"
#include "main_unit.h"
#include "main_window_creation.h"
#include "wait_threads.h"
#include "window_font.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

#include "cardbench.xpm"

bool IsSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

// Without any display Qt aborts with a long plug-in message; say it plainly.
bool DisplayAvailable()
{
    return IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

} // namespace

int main(int, char* argv[])
{
    if (!DisplayAvailable()) {
        std::fputs("cardbench: no display available (set DISPLAY, or run under xvfb-run)\n", stderr);
        return 1;
    }

    // Ahead of Qt, which would have fontconfig load more than it needs.
    cardbench::LoadFontConfiguration();
    // The program takes no command line: Qt sees only the program's name, so
    // arguments such as -platform or -style change nothing either.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QApplication::setWindowIcon(QIcon(QPixmap(cardbench_xpm)));
    // One font for the whole program. Controls lay out their first text while
    // they are constructed, before they take the window's font; with the
    // program's default set, no second font is loaded just for that.
    QApplication::setFont(cardbench::WindowFont());
    QGuiApplication::setDesktopFileName(QStringLiteral("cardbench"));

    const auto form = cardbench::CreateMainWindow([] { return std::make_unique<cardbench::TMainForm>(); });
    if (!form)
        return 1;
    form->show();
    QApplication::exec();

    // Pending waits stay blocked in the driver; they are neither awaited nor
    // reported once the window has closed.
    cardbench::ShutdownWaits();
    return 0;
}
