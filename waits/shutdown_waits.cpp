#include "shutdown_waits.h"

#include "report_hand_over.h"
#include "waiting_list.h"

namespace cardbench {

void ShutdownWaits() noexcept
{
    ReportHandOver::Shutdown();
    // Plain references: the waits behind them are neither touched nor freed.
    WaitingThreads.clear();
}

} // namespace cardbench
