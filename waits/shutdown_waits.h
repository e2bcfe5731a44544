#pragma once

namespace cardbench {

// Main thread, once the main loop has ended: no report runs after this, the
// waiting list is emptied, and no wait can start any more. Threads still
// blocked in the library are left alone (they can be neither joined nor
// cancelled) to end with the process; one that comes back from the library
// later, or is waiting for its report to run, frees its wait unreported.
// The window stays attached until its owner closes the report channel.
void ShutdownWaits() noexcept;

} // namespace cardbench
