// On Windows a wait thread reserves the platform's usual 1 MB of stack, not
// the program's default (2 MB with MinGW): a 32-bit process then holds
// twice as many pending waits.

#include "detached_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <windows.h>

namespace {

// The whole reservation the calling thread's stack lies in.
SIZE_T StackReservation()
{
    MEMORY_BASIC_INFORMATION region{};
    VirtualQuery(&region, &region, sizeof region);
    const auto* base = static_cast<const char*>(region.AllocationBase);
    SIZE_T reserved = 0;
    for (const char* at = base; VirtualQuery(at, &region, sizeof region) && region.AllocationBase == base;
         at += region.RegionSize)
        reserved += region.RegionSize;
    return reserved;
}

std::atomic<SIZE_T> measured{0};

void MeasureStack(void*)
{
    measured = StackReservation();
}

TEST(WaitThreadStack, ReservesOneMegabyte)
{
    cardbench::StartDetachedThread(MeasureStack, nullptr);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (measured == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(measured.load(), SIZE_T(1024 * 1024));
    EXPECT_LT(measured.load(), SIZE_T(2 * 1024 * 1024)) << "the program's default stack, not 1 MB";
}

} // namespace
