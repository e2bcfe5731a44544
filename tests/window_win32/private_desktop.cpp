// Linked into each test program that checks focus or activation. Under wine
// every test program of a parallel run shares one desktop, and with it one
// foreground window: another program's window coming up takes the
// activation, and this program's focus with it, at any moment. On a desktop
// of its own the program's windows keep theirs. Made before main(), while
// the thread has no window yet (SetThreadDesktop refuses a thread that has).

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[gnu::constructor]] void UseAPrivateDesktop()
{
    const std::wstring name = L"cardbench-test-" + std::to_wstring(GetCurrentProcessId());
    HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (!desktop || !SetThreadDesktop(desktop)) {
        std::fprintf(stderr, "cannot put the test's windows on a desktop of their own (error %lu)\n",
                     GetLastError());
        std::exit(1);
    }
}

} // namespace
