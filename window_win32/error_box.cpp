/*
 * Shows errors in a message box, with a title derived from the program's own file name. The box
 * needs an owner, taken from the active window or else from the remembered main window.
 */
#include "error_box.h"

#include "application_title.h"
#include "wide_text.h"

namespace cardbench {

namespace {

HWND mainWindow = nullptr;

std::string LowerByWindows(std::string_view text)
{
    std::wstring wide = Widen(text);
    CharLowerBuffW(wide.data(), DWORD(wide.size()));
    return Narrow(wide);
}

} // namespace

std::string ApplicationTitle()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        // A length equal to the buffer's size means the path was cut off, so the buffer doubles,
        // 260 to 520, and the call repeats.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return ApplicationTitle(Narrow(path), LowerByWindows);
}

void SetMainWindowForErrors(HWND window)
{
    mainWindow = window;
}

void ShowErrorReport(const std::string& message)
{
    const ErrorReportContent report = ErrorReportFor(message, ApplicationTitle());
    HWND owner = GetActiveWindow();
    // The remembered handle may outlive its window, hence the IsWindow check.
    if (!owner && mainWindow && IsWindow(mainWindow))
        owner = mainWindow;
    MessageBoxW(owner, Widen(report.text).c_str(), Widen(report.caption).c_str(), MB_ICONHAND | MB_OK);
}

} // namespace cardbench
