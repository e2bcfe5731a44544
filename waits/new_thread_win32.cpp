#include "new_thread.h"

#include <cerrno>
#include <memory>
#include <system_error>

#include <process.h>
#include <windows.h>

namespace cardbench {

namespace {

// A 32-bit process has 2 GB of address space (4 GB when large-address-aware)
// and every thread reserves its whole stack in it up front. MinGW's default
// reserve of 2 MB lets only about 490 waits pend; programs built with the
// platform's own compilers reserve 1 MB, which is what a driver call
// expects, and twice as many waits fit.
constexpr unsigned kStackReserve = 1024 * 1024;

struct ThreadStart {
    void (*body)(void*);
    void* context;
};

unsigned __stdcall RunThread(void* start)
{
    const std::unique_ptr<ThreadStart> run(static_cast<ThreadStart*>(start));
    run->body(run->context);
    return 0;
}

} // namespace

void StartNewThread(void (*body)(void*), void* context)
{
    auto start = std::make_unique<ThreadStart>(ThreadStart{body, context});
    const std::uintptr_t thread =
        _beginthreadex(nullptr, kStackReserve, RunThread, start.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == 0)
        throw std::system_error(errno ? errno : EAGAIN, std::generic_category(), "Cannot start a thread");
    start.release(); // the thread frees it
    CloseHandle(reinterpret_cast<HANDLE>(thread)); // detached: nothing ever joins it
}

} // namespace cardbench
