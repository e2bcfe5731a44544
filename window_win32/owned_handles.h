#pragma once

// Handles a window object owns, released when their owner goes, a failed
// constructor's half-made object included.

#include <memory>
#include <type_traits>

#include <windows.h>

namespace cardbench {

// A window destroyed with the object that owns it (see
// OwnedWindowProcedure in window_procedure.h). The handle stays readable
// while DestroyWindow runs: the window procedure still gets WM_DESTROY and
// WM_NCDESTROY, and may ask for it; after WM_NCDESTROY it is gone, however
// the window went (DestroyWindow, its parent or owner going, or a
// CreateWindowEx that failed at WM_CREATE).
class OwnedWindow {
public:
    OwnedWindow() = default;
    ~OwnedWindow() { Destroy(); }
    OwnedWindow(const OwnedWindow&) = delete;
    OwnedWindow& operator=(const OwnedWindow&) = delete;

    // Takes the window (from WM_NCCREATE, before CreateWindowEx returns).
    void Take(HWND window) { handle_ = window; }
    // The window has gone (after its WM_NCDESTROY).
    void Forget() { handle_ = nullptr; }
    HWND get() const { return handle_; }

    void Destroy() noexcept
    {
        if (handle_ && IsWindow(handle_))
            DestroyWindow(handle_);
        handle_ = nullptr;
    }

private:
    HWND handle_ = nullptr;
};

struct DeleteGdiObject {
    void operator()(HFONT font) const { DeleteObject(font); }
};
using OwnedFont = std::unique_ptr<std::remove_pointer_t<HFONT>, DeleteGdiObject>;

} // namespace cardbench
