// The one window lifetime (window_procedure.h): the object owns its window,
// and a window that goes, however it goes, never frees its object.

#include "window_class.h"
#include "window_procedure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace cardbench;

constexpr wchar_t kProbeClass[] = L"TWindowLifetimeProbe";

// A window object that counts its destructions and may refuse WM_CREATE,
// which makes CreateWindowEx fail after WM_NCCREATE.
struct Probe {
    static inline int destroyed = 0;

    explicit Probe(bool refuseCreate) : refuseCreate(refuseCreate)
    {
        RegisterWindowClass({kProbeClass, OwnedWindowProcedure<Probe, &Probe::window, &Probe::HandleMessage>,
                             LoadCursorW(nullptr, IDC_ARROW)});
        made = CreateWindowExW(0, kProbeClass, L"probe", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                               GetModuleHandleW(nullptr), this);
    }
    ~Probe()
    {
        window.Destroy();
        ++destroyed;
    }

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
    {
        const HWND self = window.get();
        seen.push_back(message);
        if (message == WM_CREATE && refuseCreate)
            return -1;
        if (message == WM_NCDESTROY)
            handleAtNcDestroy = self;
        return DefWindowProcW(self, message, wParam, lParam);
    }

    bool refuseCreate;
    HWND made = nullptr;
    HWND handleAtNcDestroy = nullptr;
    std::vector<UINT> seen;
    OwnedWindow window;
};

int Count(const std::vector<UINT>& seen, UINT message)
{
    return int(std::count(seen.begin(), seen.end(), message));
}

TEST(WindowLifetime, AWindowThatGoesNeverFreesItsObject)
{
    // How the window goes: refused at WM_CREATE, destroyed by Windows
    // (DestroyWindow from elsewhere), or with its object.
    enum class End { RefusedAtCreate, DestroyedByWindows, WithItsObject };
    for (End end : {End::RefusedAtCreate, End::DestroyedByWindows, End::WithItsObject}) {
        SCOPED_TRACE(int(end));
        Probe::destroyed = 0;
        auto probe = std::make_unique<Probe>(end == End::RefusedAtCreate);
        HWND handle = probe->made;
        if (end == End::RefusedAtCreate) {
            EXPECT_EQ(handle, nullptr) << "CreateWindowEx fails";
            ASSERT_EQ(Count(probe->seen, WM_NCCREATE), 1) << "after WM_NCCREATE";
        } else {
            ASSERT_NE(handle, nullptr);
            EXPECT_EQ(probe->window.get(), handle);
            if (end == End::DestroyedByWindows)
                DestroyWindow(handle);
        }
        if (end != End::WithItsObject) {
            EXPECT_EQ(probe->window.get(), nullptr) << "the gone window is forgotten";
            EXPECT_EQ(Count(probe->seen, WM_NCDESTROY), 1);
            EXPECT_NE(probe->handleAtNcDestroy, nullptr) << "readable until WM_NCDESTROY";
        }
        EXPECT_EQ(Probe::destroyed, 0) << "the window freed its object";
        const HWND last = probe->handleAtNcDestroy ? probe->handleAtNcDestroy : handle;
        probe.reset();
        EXPECT_EQ(Probe::destroyed, 1);
        EXPECT_FALSE(IsWindow(last));
    }
}

} // namespace
