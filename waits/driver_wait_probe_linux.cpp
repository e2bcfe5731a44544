#include "driver_wait_probe.h"

#include <cstdio>
#include <thread>
#include <unistd.h>

namespace cardbench {
namespace {

enum class State { Asleep, Awake, Ended, Unknown };

// The kernel writes "running" for a thread on a CPU or ready to run, -1 for
// one blocked outside a system call (a page fault), and the call's number
// for one asleep in a system call.
State ThreadState(long id)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/syscall", id);
    std::FILE* file = std::fopen(path, "r");
    if (!file)
        return access("/proc/self/task", F_OK) == 0 ? State::Ended : State::Unknown;
    long number = -1;
    const bool isNumber = std::fscanf(file, "%ld", &number) == 1;
    std::fclose(file);
    return isNumber && number >= 0 ? State::Asleep : State::Awake;
}

} // namespace

long CurrentWaitThreadId()
{
    return static_cast<long>(gettid());
}

Asleep AwaitWaitsAsleep(const std::vector<long>& ids, std::chrono::milliseconds limit)
{
    // Two looks apart: a thread that only passes through a contended lock
    // on its way into the wait is rarely asleep on both.
    constexpr auto kBetweenLooks = std::chrono::milliseconds(5);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int calmLooks = 0;
    for (;;) {
        bool all = true;
        for (long id : ids) {
            if (id == 0)
                return Asleep::NoSign;
            const State state = ThreadState(id);
            if (state == State::Unknown)
                return Asleep::NoSign;
            if (state == State::Awake)
                all = false;
        }
        calmLooks = all ? calmLooks + 1 : 0;
        if (calmLooks == 2)
            return Asleep::All;
        if (std::chrono::steady_clock::now() >= deadline)
            return Asleep::TimedOut;
        std::this_thread::sleep_for(kBetweenLooks);
    }
}

} // namespace cardbench
