#pragma once

// Re-enabling a PCI card's interrupt line: clearing INTX_DISABLE, bit 2 of
// the byte at offset 5 of its configuration space (the upper half of the
// command register), which the kernel sets at each interrupt.
//
// The sysfs config file that takes this write also takes writes to the
// card's BARs and its bus-mastering bit, so the bench group is not given it.
// A program started by lorvan-run asks lorvan-run's helper instead: a small
// process without capabilities that keeps the configured cards' config
// files open and does this one write, for those cards only, on request over
// a socket whose descriptor LORVAN_INTX_HELPER names (intx_helper_client.h,
// intx_helper_protocol.h).

#include "intx_helper_protocol.h"

namespace lorvan {

// Clears INTX_DISABLE through an open config file; true once it is clear.
bool ClearIntxDisable(int configFd);

} // namespace lorvan
