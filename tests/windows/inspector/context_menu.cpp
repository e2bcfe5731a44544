/*
 * Opens and answers a control's popup menu from another process, using posted messages. Posting
 * returns at once, so after RequestContextMenu a caller has to poll OpenMenuOf until it yields the
 * menu's window, and only then pass that window to ChooseMenuItem.
 */
#include "context_menu.h"

namespace {

// The window class of Windows' popup menus.
constexpr wchar_t kMenuClass[] = L"#32768";

struct MenuSearch {
    DWORD thread;
    HWND found = nullptr;
};

BOOL CALLBACK TakeMenu(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<MenuSearch*>(context);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (lstrcmpW(className, kMenuClass) == 0 && IsWindowVisible(window)
        && GetWindowThreadProcessId(window, nullptr) == search->thread) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

void PostKey(HWND window, WPARAM key)
{
    PostMessageW(window, WM_KEYDOWN, key, 1);
    // Bits 30 and 31 mark the key as down before and now released.
    PostMessageW(window, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
}

} // namespace

void RequestContextMenu(HWND control)
{
    // lParam -1: from the keyboard (the menu key, Shift+F10).
    PostMessageW(control, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control), -1);
}

HWND OpenMenuOf(HWND control)
{
    MenuSearch search{GetWindowThreadProcessId(control, nullptr)};
    EnumWindows(TakeMenu, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void ChooseMenuItem(HWND menuWindow, int index)
{
    // The first Down highlights item 0, so index 2 takes three.
    for (int i = 0; i <= index; ++i)
        PostKey(menuWindow, VK_DOWN);
    PostKey(menuWindow, VK_RETURN);
}
