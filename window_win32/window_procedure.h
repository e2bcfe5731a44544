#pragma once

// The one lifetime of every window this program makes from a class of its
// own: a C++ object owns its window, never the other way round. The window
// procedure hands each message to a member function of that object.

#include "owned_handles.h"

#include <windows.h>

namespace cardbench {

// The window procedure of a class whose every window belongs to one Owner,
// given as CreateWindowEx's last argument. At WM_NCCREATE the owner takes
// the handle (Owner::*handle), before CreateWindowEx returns: it may still
// fail at WM_CREATE, and the owner then sees the window go as at any other
// time. Every message from WM_NCCREATE to WM_NCDESTROY goes to
// Owner::*handler, which calls DefWindowProc for what it leaves; the few
// before WM_NCCREATE go to DefWindowProc. After WM_NCDESTROY the owner holds
// no handle. The window never frees its owner: whoever made the owner frees
// it, once, whether CreateWindowEx succeeded or not.
template <class Owner, OwnedWindow Owner::*handle, LRESULT (Owner::*handler)(UINT, WPARAM, LPARAM)>
LRESULT CALLBACK OwnedWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* made = static_cast<Owner*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        (made->*handle).Take(window);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
    }
    auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!owner)
        return DefWindowProcW(window, message, wParam, lParam);
    const LRESULT result = (owner->*handler)(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        (owner->*handle).Forget();
    }
    return result;
}

} // namespace cardbench
