#pragma once

// The cards that cards.conf names, matched against the PCI devices: pure,
// so that the library, lorvan-run and lorvan-udev-rules all see the same
// cards from the same file and the same devices.

#include "cards_conf.h"
#include "pci_sysfs.h"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace lorvan {

// A card's first port. Read by every port call, without a lock; it changes
// only when a rescan has brought the card back at other ports, which the
// card then follows (card_interrupts.cpp).
class PortBase {
public:
    PortBase(std::uint32_t value = 0) : value_(value) {}
    PortBase(const PortBase& other) : value_(other) {}
    PortBase& operator=(const PortBase& other)
    {
        value_.store(other, std::memory_order_relaxed);
        return *this;
    }
    operator std::uint32_t() const { return value_.load(std::memory_order_relaxed); }

    // True if it was elsewhere until now.
    bool MoveTo(std::uint32_t value) const { return value_.exchange(value, std::memory_order_relaxed) != value; }

private:
    mutable std::atomic<std::uint32_t> value_;
};

struct Card {
    // 0, status::kNoMatch or status::kBadConfigLine: whether the card exists at all.
    std::uint32_t entryStatus = 0;
    CardEntry entry;
    std::uint32_t id = 0;

    // Ports: base..base+portCount-1; none (portCount 0) for a PCI device without an I/O BAR.
    PortBase base = 0;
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
