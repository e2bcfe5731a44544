// cardbench: the bench tool's window program, drawn with the Win32 API.

#include "application_title.h"
#include "error_box.h"
#include "main_form.h"
#include "message_loop.h"
#include "taskbar_entry.h"
#include "wait_threads.h"
#include "wide_text.h"

#include <commctrl.h>

#include <memory>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand)
{
    // The program takes no command line.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    std::unique_ptr<cardbench::TMainForm> form;
    cardbench::RunReportingErrors([&] { form = std::make_unique<cardbench::TMainForm>(); });
    if (!form)
        return 1;
    form->QuitOnClose();
    // The taskbar entry carries the application title while the window's
    // caption stays "MainForm". Made before the window is shown, so that the
    // window never gets a button of its own.
    const cardbench::TaskbarEntry taskbarEntry(cardbench::Widen(cardbench::ApplicationTitle()), form->Handle());
    form->Show(showCommand);
    cardbench::RunMessageLoop(form->Handle());

    // Pending waits stay blocked in the driver; they are neither awaited nor
    // reported once the window has closed, and end with the process.
    cardbench::ShutdownWaits();
    return 0;
}
