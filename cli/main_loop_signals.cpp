/*
 * Hands every caller one heap object, built thread-safely on first call.
 */
#include "main_loop_signals.h"

namespace cardbench::cli {

MainLoopSignals& MainLoopSignals::Instance()
{
    static MainLoopSignals* const signals = new MainLoopSignals;
    return *signals;
}

} // namespace cardbench::cli
