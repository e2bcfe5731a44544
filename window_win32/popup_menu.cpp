/*
 * Shows context menus through a replaceable runner that lasts as long as the program, and turns a
 * menu request into a screen point.
 */
#include "popup_menu.h"

#include <utility>

namespace cardbench {

namespace {

PopupMenuRunner& Runner()
{
    static PopupMenuRunner runner;
    return runner;
}

} // namespace

UINT RunPopupMenu(HMENU menu, HWND owner, POINT at)
{
    if (Runner())
        return Runner()(menu, owner, at);
    return UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, owner,
                               nullptr));
}

PopupMenuRunner SetPopupMenuRunner(PopupMenuRunner runner)
{
    return std::exchange(Runner(), std::move(runner));
}

POINT ContextMenuPoint(LPARAM lParam, POINT keyboardPlace)
{
    if (lParam == -1)
        return keyboardPlace;
    // Through short, so places left of or above the primary monitor stay negative: 0xFFF6 is -10,
    // not 65526.
    return {short(LOWORD(lParam)), short(HIWORD(lParam))};
}

} // namespace cardbench
