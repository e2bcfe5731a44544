#include "message_loop.h"

namespace cardbench {

namespace {

int exitCode = 0;

} // namespace

bool DispatchNextMessage(HWND form)
{
    MSG message;
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) {
        exitCode = got == 0 ? int(message.wParam) : 1;
        return false;
    }
    // The keyboard moves through the controls of the form and of the
    // windows it owns (the Watch window) alike.
    const HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    const HWND dialog = root && GetWindow(root, GW_OWNER) == form ? root : form;
    if (!IsWindow(dialog) || !IsDialogMessageW(dialog, &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return true;
}

int RunMessageLoop(HWND form)
{
    while (DispatchNextMessage(form)) {
    }
    return exitCode;
}

} // namespace cardbench
