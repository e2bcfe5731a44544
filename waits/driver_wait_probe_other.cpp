#include "driver_wait_probe.h"

namespace cardbench {

// Windows shows no system call a thread sleeps in that would tell a wait
// inside the card maker's DLL from one on its way there.
long CurrentWaitThreadId()
{
    return 0;
}

Asleep AwaitWaitsAsleep(const std::vector<long>&, std::chrono::milliseconds)
{
    return Asleep::NoSign;
}

} // namespace cardbench
