#include "driver_wait_probe.h"

#include <thread>

namespace cardbench {

bool AwaitWaitsPending(const std::vector<long>& ids, std::chrono::milliseconds limit)
{
    switch (AwaitWaitsAsleep(ids, limit)) {
    case Asleep::All:
        return true;
    case Asleep::NoSign:
        std::this_thread::sleep_for(kWaitSettleTime);
        return true;
    case Asleep::TimedOut:
        break;
    }
    return false;
}

} // namespace cardbench
