#pragma once

// What lorvan-run opens for a program: computed from the cards the library
// would see (cards.conf matched against the PCI devices, by the library's
// own code), with no side effect, so that it can be tested as values.

#include "card_match.h"
#include "held_ports.h"
#include "isa_verdict.h"
#include "pci_regs.h"
#include "port_ranges.h"

#include <string>
#include <vector>

namespace lorvan::run {

using pci::kUioDriver;

struct ConfigFile {
    std::string address; // 0000:00:03.0
    std::string path;    // its sysfs config file
};

struct GrantPlan {
    std::vector<PortRange> ports;    // sorted, overlaps merged
    std::vector<ConfigFile> configs; // PCI cards with an interrupt line
    std::vector<std::string> notes;  // one line per card left out, and why
};

// Every card's ports, except a PCI device that another driver holds (its
// ports and config space stay that driver's; unbound devices and those on
// uio_pci_generic are the bench's) and a card whose ports overlap a held
// range, and an isa line on a range of root's record, or any isa line when
// there is no record to go by (isa_verdict.h): each left out is named once.
GrantPlan PlanGrants(const std::vector<Card>& cards, const std::vector<HeldRange>& held, const IsaVerdict& isa);

// The ranges lorvan-run holds every card to: the PC's fixed ports, what
// sysfs under sysfsRoot shows, and the I/O BARs of the PCI devices that a
// driver other than uio_pci_generic holds.
std::vector<HeldRange> HeldRanges(const std::string& sysfsRoot, const std::vector<PciDevice>& devices);

} // namespace lorvan::run
