/*
 * Works the form on the thread that owns it, so nothing happens until one of these functions sends
 * a message or runs the loop. Keys are posted and then pumped through the dialog manager, while
 * clicks on lists and splitters are sent directly. Error boxes block the caller in their own loop,
 * so a thread timer, armed beforehand, reads and answers them from inside. The timer and the place
 * for its findings are shared by the whole process, so one box is awaited at a time.
 */
#include "form_driver.h"

#include "message_box.h"
#include "wide_text.h"

#include <windowsx.h>

namespace form_driver {

namespace {

using cardbench::Narrow;

// Zero while no timer is armed.
UINT_PTR boxTimer = 0;
// Belongs to the caller of AnswerNextErrorBox and must live until the box is answered or the timer
// stopped.
ErrorBox* boxSeen = nullptr;

BOOL CALLBACK FindMessageBox(HWND window, LPARAM found)
{
    if (message_box::IsMessageBox(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK AnswerBox(HWND, UINT, UINT_PTR, DWORD)
{
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindMessageBox, reinterpret_cast<LPARAM>(&box));
    // No box yet: the timer stays armed and looks again after 50 ms.
    if (!box || !boxSeen)
        return;
    // Stopped first, so the same box is not read a second time.
    StopAnsweringErrorBoxes();
    ErrorBox& seen = *boxSeen;
    seen.seen = true;
    seen.caption = Text(box);
    seen.text = Text(GetDlgItem(box, 0xFFFF));
    const HWND icon = message_box::IconControl(box);
    seen.stopIcon = icon && reinterpret_cast<HICON>(SendMessageW(icon, STM_GETICON, 0, 0)) == LoadIconW(nullptr, IDI_HAND);
    seen.owner = GetWindow(box, GW_OWNER);
    // Read while the box is open, since closing it enables the owner again.
    seen.ownerDisabled = seen.owner && !IsWindowEnabled(seen.owner);
    // Posted, so this callback returns before the box handles the click and closes.
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
}

} // namespace

bool PumpUntil(HWND form, const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Waits at most 20 ms, so a condition that changes without a message is still noticed.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        PumpPending(form);
    }
    return true;
}

void PumpPending(HWND form)
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // A message may destroy the form; the rest then go out the plain way.
        if (!IsWindow(form) || !IsDialogMessageW(form, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

std::string Text(HWND window)
{
    std::wstring text(std::size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(window, text.data(), int(text.size()))));
    return Narrow(text);
}

std::vector<std::string> Lines(HWND listBox)
{
    std::vector<std::string> lines;
    const LRESULT count = SendMessageW(listBox, LB_GETCOUNT, 0, 0);
    for (LRESULT row = 0; row < count; ++row) {
        std::wstring line(std::size_t(SendMessageW(listBox, LB_GETTEXTLEN, WPARAM(row), 0)) + 1, L'\0');
        line.resize(std::size_t(SendMessageW(listBox, LB_GETTEXT, WPARAM(row), reinterpret_cast<LPARAM>(line.data()))));
        lines.push_back(Narrow(line));
    }
    return lines;
}

RECT PlaceInParent(HWND control)
{
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void PressEnter(HWND form, HWND edit)
{
    SetFocus(edit);
    // Sent instead of posted, the key would bypass the loop and the dialog manager.
    PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageW(edit, WM_KEYUP, VK_RETURN, 0xC0000001);
    PumpPending(form);
}

void DoubleClickLine(HWND list, int row)
{
    // LB_SETCURSEL notifies nobody, hence the message to the parent.
    SendMessageW(list, LB_SETCURSEL, WPARAM(row), 0);
    SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(list));
}

void Drag(HWND splitter, int dx)
{
    SendMessageW(splitter, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 5));
    // The bar moves with the drag: each move is given where the mouse is
    // now, relative to where the bar is now.
    RECT start;
    GetWindowRect(splitter, &start);
    const int steps = 4;
    for (int step = 1; step <= steps; ++step) {
        RECT now;
        GetWindowRect(splitter, &now);
        // For dx 50 the steps are 12, 25, 37 and 50: the last is always exact.
        const int screenX = start.left + 1 + dx * step / steps;
        SendMessageW(splitter, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(screenX - now.left, 5));
    }
    SendMessageW(splitter, WM_LBUTTONUP, 0, MAKELPARAM(1, 5));
}

void AnswerNextErrorBox(ErrorBox& seen)
{
    seen = ErrorBox{};
    boxSeen = &seen;
    boxTimer = SetTimer(nullptr, 0, 50, AnswerBox);
}

void StopAnsweringErrorBoxes()
{
    if (boxTimer)
        KillTimer(nullptr, boxTimer);
    boxTimer = 0;
}

} // namespace form_driver
