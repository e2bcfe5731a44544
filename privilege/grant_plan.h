#pragma once

// What lorvan-run opens for a program: computed from the cards the library
// would see (cards.conf matched against the PCI devices, by the library's
// own code), with no side effect, so that it can be tested as values.

#include "card_match.h"
#include "port_ranges.h"

#include <string>
#include <vector>

namespace lorvan::run {

inline constexpr const char* kUioDriver = "uio_pci_generic";

struct ConfigFile {
    std::string address; // 0000:00:03.0
    std::string path;    // its sysfs config file
};

struct GrantPlan {
    std::vector<PortRange> ports;    // sorted, overlaps merged
    std::vector<ConfigFile> configs; // PCI cards with an interrupt line
    std::vector<std::string> notes;  // one line per card left out, and why
};

// Every card's ports, except a PCI device that another driver holds: its
// ports and config space stay that driver's (unbound devices and those on
// uio_pci_generic are the bench's).
GrantPlan PlanGrants(const std::vector<Card>& cards);

} // namespace lorvan::run
