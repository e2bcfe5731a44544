#include "driver_wait_probe.h"

#include <thread>

namespace cardbench {

namespace {

// Usually enough for a driver that blocks at once; nothing guarantees it.
constexpr std::chrono::milliseconds kSettleTime{20};

} // namespace

bool AwaitWaitsPending(const std::vector<long>& ids, std::chrono::milliseconds limit)
{
    switch (AwaitWaitsAsleep(ids, limit)) {
    case Asleep::All:
        return true;
    case Asleep::NoSign:
        std::this_thread::sleep_for(kSettleTime);
        return true;
    case Asleep::TimedOut:
        break;
    }
    return false;
}

} // namespace cardbench
