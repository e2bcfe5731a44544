#pragma once

// The cards that cards.conf names, matched against the PCI devices: pure,
// so that the library, lorvan-run and lorvan-udev-rules all see the same
// cards from the same file and the same devices.

#include "cards_conf.h"
#include "pci_sysfs.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace lorvan {

struct Card {
    // 0, status::kNoMatch or status::kBadConfigLine: whether the card exists at all.
    std::uint32_t entryStatus = 0;
    CardEntry entry;
    std::uint32_t id = 0;

    // Ports: base..base+portCount-1 as matched; none (portCount 0) for a PCI device without an I/O BAR.
    std::uint32_t base = 0;
    std::uint32_t portCount = 0;

    bool pci = false;
    PciDevice device; // pci only: as found at the survey
};

// One card per ISA entry, per unparsable line, per PCI entry that matches
// nothing, and per device that a PCI entry matches.
std::vector<Card> MatchCards(const std::vector<CardEntry>& entries, const std::vector<PciDevice>& devices);

// The ports of the configured BAR, or else of the first I/O BAR, as base
// and count; none (0, 0) unless it is an I/O BAR inside the 64 Ki ports of
// x86 I/O space.
std::pair<std::uint32_t, std::uint32_t> IoPorts(const CardEntry& entry, const PciDevice& device);

} // namespace lorvan
