#pragma once

#include <string>
#include <vector>

namespace cardbench {

class TWaitThread;

// The pending waits, oldest first: plain references, owning nothing. Every
// entry is alive for as long as it is listed. Main thread only.
extern std::vector<TWaitThread*> WaitingThreads;

// The wait label's caption for WaitingThreads: "No Waiting", or "Waiting:"
// and then each wait's class name, every line ended by CR LF.
std::string WaitLabelCaption();

// Shows WaitLabelCaption in the window, if the report channel is open.
// Main thread only.
void UpdateWaitLabel();

// Takes every entry referring to the wait off WaitingThreads, keeping the
// order of the others; leaves the label alone. Main thread only.
void EraseFromWaitList(const TWaitThread* wait) noexcept;

// After a wait has failed: takes it off the list and rewrites the label. A
// second failure while doing so is dropped, as the first one is the one the
// operator is shown. Main thread only.
void UnlistFailedWait(const TWaitThread* wait) noexcept;

} // namespace cardbench
