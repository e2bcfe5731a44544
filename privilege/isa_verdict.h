#pragma once

// What lorvan-run holds the isa lines to beyond the PC's fixed ports and
// sysfs: root's record of the ports /proc/ioports showed held
// (held_record.h), read with cards.conf's trust rules (trusted_conf.h).
// PCI lines are not held to it: whether a driver holds a PCI card is read
// from sysfs at each start, which the record, taken before the udev rules
// bound a card to uio_pci_generic, would contradict.

#include "held_ports.h"

#include <string>
#include <vector>

namespace lorvan::run {

inline constexpr const char* kHeldRecord = "/etc/lorvan/held-ports";

struct IsaVerdict {
    std::vector<HeldRange> held; // holder: "ACPI PM1a_EVT_BLK (in /etc/lorvan/held-ports)"
    std::string missing;         // non-empty: no record to go by, and what to do; then no isa line is granted
};

IsaVerdict ReadIsaVerdict(const std::string& path);

} // namespace lorvan::run
