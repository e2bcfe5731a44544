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
// a socket whose descriptor LORVAN_INTX_HELPER names.

#include "intx_helper_protocol.h"
#include "pci_command.h"

#include <string>

namespace lorvan {

// Whether lorvan-run's helper serves this process.
bool HaveIntxHelper();

// Asks the helper to clear INTX_DISABLE of the device at that address;
// true once it is clear. False if the helper refuses (not a configured
// card) or is gone.
bool AskHelperToClearIntxDisable(const std::string& address);

} // namespace lorvan
