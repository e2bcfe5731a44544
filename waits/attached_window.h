#pragma once

#include "wait_threads.h"

namespace cardbench {

// The window that reports and the wait label go to, or nullptr. Main thread.
WaitsWindow* AttachedWaitsWindow();

// Takes every entry referring to the thread off WaitingThreads, keeping the
// order of the others; leaves the label alone. Main thread.
void EraseFromWaitList(const TWaitThread* thread) noexcept;

// After a wait has failed: takes it off the list and rewrites the label. A
// second failure while doing so is dropped, as the first one is the one the
// operator is shown. Main thread.
void UnlistFailedWait(const TWaitThread* thread) noexcept;

} // namespace cardbench
