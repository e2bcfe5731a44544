#pragma once

// Waiting until threads are blocked inside the driver. The driver gives no
// sign that a wait is pending, and an interrupt that comes before it is
// pending does not end it; under QEMU on a loaded host a fixed pause is not
// always long enough. A thread blocked in a wait sleeps in a system call
// (futex for the library's waits, read for a bare /dev/uioN), which
// /proc/self/task/TID/syscall shows as its first number.

#include <chrono>
#include <cstdio>
#include <sys/syscall.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vmtest {

// True also for a thread that has ended: it no longer needs an interrupt.
inline bool BlockedIn(pid_t tid, long systemCall)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", static_cast<int>(tid));
    std::FILE* file = std::fopen(path, "r");
    if (!file)
        return true;
    long number = -1;
    const bool read = std::fscanf(file, "%ld", &number) == 1;
    std::fclose(file);
    return read && number == systemCall;
}

// True once every thread has been seen blocked in the system call twice in a
// row (a thread only passing through a contended lock is not counted as
// waiting), false when the time runs out first.
inline bool AwaitBlocked(const std::vector<pid_t>& tids, std::chrono::milliseconds limit,
                         long systemCall = SYS_futex)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int calmRounds = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        bool all = true;
        for (pid_t tid : tids)
            if (!BlockedIn(tid, systemCall)) {
                all = false;
                break;
            }
        calmRounds = all ? calmRounds + 1 : 0;
        if (calmRounds == 2)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace vmtest
