/*
 * Decides which I/O ports and PCI config files to open for a set of cards, and records why a card
 * was refused. HeldRanges gathers the ranges that are already spoken for, and PlanGrants tests
 * each card against them. A card passes through the checks in a fixed order and the first that
 * fails writes its note. The ports of the cards that pass are finally sorted and merged.
 */
#include "grant_plan.h"

#include <algorithm>
#include <cstdio>

namespace lorvan::run {

namespace {

// A device with no driver bound counts as free, just like one on kUioDriver.
bool HeldByAnotherDriver(const PciDevice& device)
{
    return !device.driver.empty() && device.driver != kUioDriver;
}

std::string Hex(std::uint32_t value, const char* format = "%X")
{
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

std::vector<HeldRange> HeldRanges(const std::string& sysfsRoot, const std::vector<PciDevice>& devices)
{
    std::vector<HeldRange> held = FixedLegacyRanges();
    for (HeldRange& range : SysfsHeldRanges(sysfsRoot))
        held.push_back(std::move(range));
    for (const PciDevice& device : devices)
        if (HeldByAnotherDriver(device))
            for (const PciBar& bar : device.bars)
                if (bar.IsIo() && bar.end < kPortSpace)
                    held.push_back({{static_cast<std::uint32_t>(bar.start), static_cast<std::uint32_t>(bar.Size())},
                                    "the PCI device " + device.address + " (driver " + device.driver + ")"});
    return held;
}

GrantPlan PlanGrants(const std::vector<Card>& cards, const std::vector<HeldRange>& held, const IsaVerdict& isa)
{
    GrantPlan plan;
    // The index counts skipped cards too, so a note names the card's place in the list, in hex:
    // index 10 is "card A".
    for (std::size_t number = 0; number < cards.size(); ++number) {
        const Card& card = cards[number];
        if (card.entryStatus != 0 || card.portCount == 0)
            continue;
        const std::string name = "card " + Hex(static_cast<std::uint32_t>(number));
        // Tested before the overlap search, since HeldRanges lists this device's own BARs as held
        // and the note would otherwise speak of an overlap with itself.
        if (card.pci && HeldByAnotherDriver(card.device)) {
            plan.notes.push_back(name + " (" + card.device.address + ") is held by the driver " +
                                 card.device.driver + ": its ports are not granted");
            continue;
        }
        const std::string line = card.pci ? card.device.address
                                          : "isa " + Hex(card.base, "%x") + " " + Hex(card.portCount, "%x");
        const HeldRange* h = FirstOverlap(held, {card.base, card.portCount});
        // An overlap already found outranks the missing record, so the note gives the more
        // specific reason.
        if (!h && !card.pci && !isa.missing.empty()) {
            plan.notes.push_back(name + " (" + line + ") is not granted: " + isa.missing);
            continue;
        }
        if (!h && !card.pci)
            h = FirstOverlap(isa.held, {card.base, card.portCount});
        if (h) {
            const PortRange& ports = h->ports;
            // The end shown is inclusive: first 300h with count 10h prints as 300h-30Fh.
            plan.notes.push_back(name + " (" + line + ") overlaps " + h->holder + " at " + Hex(ports.first) +
                                 "h-" + Hex(ports.first + ports.count - 1) + "h: its ports are not granted");
            continue;
        }
        plan.ports.push_back({card.base, card.portCount});
        // Several cards may sit on one PCI device, whose config file is listed once.
        if (card.pci && card.device.irq != 0 &&
            std::none_of(plan.configs.begin(), plan.configs.end(),
                         [&](const ConfigFile& c) { return c.address == card.device.address; }))
            plan.configs.push_back({card.device.address, card.device.path + "/config"});
    }

    std::sort(plan.ports.begin(), plan.ports.end(),
              [](const PortRange& a, const PortRange& b) { return a.first < b.first; });
    std::vector<PortRange> merged;
    for (const PortRange& range : plan.ports) {
        // Only the last merged range is compared, which relies on the sort above. Touching ranges
        // join too: 300h with count 10h and 310h with count 8 become 300h with count 18h. The max
        // keeps a range lying inside the last one from shortening it.
        if (!merged.empty() && range.first <= merged.back().first + merged.back().count) {
            PortRange& last = merged.back();
            last.count = std::max(last.first + last.count, range.first + range.count) - last.first;
        } else {
            merged.push_back(range);
        }
    }
    plan.ports = std::move(merged);
    return plan;
}

} // namespace lorvan::run
