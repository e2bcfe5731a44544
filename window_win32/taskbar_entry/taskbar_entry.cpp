#include "taskbar_entry.h"

#include "window_class.h"

#include <commctrl.h>

namespace cardbench {
namespace {

constexpr wchar_t kOwnerClass[] = L"cardbenchTaskbarEntry";
constexpr UINT_PTR kSubclassId = 1;
// Posted to the owner: activation is passed on once the owner's own
// activation has finished, not from inside it.
constexpr UINT kPassActivationOn = WM_APP + 1;

struct OwnedWindowSearch {
    HWND owner;
    HWND found;
};

BOOL CALLBACK TakeEnabledOwnedWindow(HWND candidate, LPARAM context)
{
    auto* search = reinterpret_cast<OwnedWindowSearch*>(context);
    if (GetWindow(candidate, GW_OWNER) != search->owner || !IsWindowVisible(candidate) || !IsWindowEnabled(candidate))
        return TRUE;
    search->found = candidate;
    return FALSE;
}

// The first visible, enabled window that owner owns, front to back.
HWND EnabledOwnedWindow(HWND owner)
{
    OwnedWindowSearch search{owner, nullptr};
    EnumThreadWindows(GetWindowThreadProcessId(owner, nullptr), TakeEnabledOwnedWindow,
                      reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

TaskbarEntry::TaskbarEntry(const std::wstring& title, HWND window) : window_(window)
{
    // No background: the owner is never seen, only its taskbar button.
    if (!RegisterWindowClass({kOwnerClass, OwnerProcedure, LoadCursorW(nullptr, IDC_ARROW), true, false}))
        return;
    // A caption, system menu and minimize box give the button its usual
    // menu (Restore, Minimize, Close); the zero size hides the frame. It sits
    // at the screen's centre, where minimizing and restoring animate from.
    owner_ = CreateWindowExW(0, kOwnerClass, title.c_str(),
                             WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                             GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr,
                             nullptr, GetModuleHandleW(nullptr), this);
    if (!owner_)
        return;
    if (!SetWindowSubclass(window_, WindowProcedure, kSubclassId, reinterpret_cast<DWORD_PTR>(this))) {
        DestroyWindow(owner_);
        owner_ = nullptr;
        return;
    }
    // An owned window with WS_EX_APPWINDOW would still get a button.
    SetWindowLongPtrW(window_, GWL_EXSTYLE, GetWindowLongPtrW(window_, GWL_EXSTYLE) & ~LONG_PTR{WS_EX_APPWINDOW});
    Own();
    ShowWindow(owner_, SW_SHOWNOACTIVATE);
}

TaskbarEntry::~TaskbarEntry()
{
    if (!owner_)
        return;
    if (IsWindow(window_)) {
        RemoveWindowSubclass(window_, WindowProcedure, kSubclassId);
        if (GetWindow(window_, GW_OWNER) == owner_)
            SetWindowLongPtrW(window_, GWLP_HWNDPARENT, 0);
    }
    SetWindowLongPtrW(owner_, GWLP_USERDATA, 0);
    DestroyWindow(owner_);
}

// The owner is a window's GWLP_HWNDPARENT. Toolkits reset it from their own
// idea of the window's parent each time they show a window, which is why
// WindowProcedure calls this again whenever the window is about to appear.
void TaskbarEntry::Own() const
{
    if (GetWindow(window_, GW_OWNER) != owner_)
        SetWindowLongPtrW(window_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner_));
}

void TaskbarEntry::PassActivationOn() const
{
    if (IsIconic(owner_) || !IsWindow(window_))
        return;
    // While a modal box is open the window is disabled: the box, which the
    // window owns, takes the activation instead.
    HWND target = window_;
    if (!IsWindowEnabled(window_))
        if (const HWND box = EnabledOwnedWindow(window_))
            target = box;
    SetActiveWindow(target);
}

LRESULT CALLBACK TaskbarEntry::OwnerProcedure(HWND owner, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(owner, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        return DefWindowProcW(owner, message, wParam, lParam);
    }
    const auto* self = reinterpret_cast<const TaskbarEntry*>(GetWindowLongPtrW(owner, GWLP_USERDATA));
    if (self) {
        switch (message) {
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE)
                PostMessageW(owner, kPassActivationOn, 0, 0);
            return 0;
        case kPassActivationOn:
            self->PassActivationOn();
            return 0;
        case WM_SIZE:
            // Windows hides an owner's windows while it is minimized; said
            // here too, since not every implementation of the API does it.
            // ShowOwnedPopups(TRUE) shows only what ShowOwnedPopups hid.
            if (wParam == SIZE_MINIMIZED)
                ShowOwnedPopups(owner, FALSE);
            else if (wParam == SIZE_RESTORED)
                ShowOwnedPopups(owner, TRUE);
            break;
        case WM_CLOSE: // from the taskbar: the program closes as its main window does
            PostMessageW(self->window_, WM_CLOSE, 0, 0);
            return 0;
        default:
            break;
        }
    }
    return DefWindowProcW(owner, message, wParam, lParam);
}

LRESULT CALLBACK TaskbarEntry::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                               DWORD_PTR self)
{
    const auto* entry = reinterpret_cast<const TaskbarEntry*>(self);
    switch (message) {
    case WM_SHOWWINDOW:
        if (wParam) // sent before the window appears: still in time to keep the shell from giving it a button
            entry->Own();
        break;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_MINIMIZE) {
            ShowWindow(entry->owner_, SW_MINIMIZE);
            return 0;
        }
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(window, WindowProcedure, kSubclassId);
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace cardbench
