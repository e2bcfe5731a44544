/*
 * Turns config entries and a device list into one flat list of cards: entries keep their order,
 * and a PCI entry's cards follow the order of the device list. An entry that is invalid or matches
 * no device still leaves one card, with the reason in entryStatus. ISA entries bring their own
 * ports, while MatchCards asks IoPorts for those of each matched device.
 */
#include "card_match.h"

#include "lorvan_status.h"

namespace lorvan {
namespace {

bool Matches(const CardEntry& entry, const PciDevice& device)
{
    return device.vendor == entry.vendor && device.device == entry.device &&
           (!entry.matchSubsystem || (device.subsystemVendor == entry.subsystemVendor &&
                                      device.subsystemDevice == entry.subsystemDevice));
}

} // namespace

std::vector<Card> MatchCards(const std::vector<CardEntry>& entries, const std::vector<PciDevice>& devices)
{
    std::vector<Card> cards;
    for (const CardEntry& entry : entries) {
        Card card;
        card.entry = entry;
        switch (entry.kind) {
        case CardEntry::Kind::Invalid:
            card.entryStatus = status::kBadConfigLine;
            cards.push_back(std::move(card));
            break;
        case CardEntry::Kind::Isa:
            card.id = entry.id.value_or(0);
            card.base = entry.base;
            card.portCount = entry.portCount;
            cards.push_back(std::move(card));
            break;
        case CardEntry::Kind::Pci: {
            card.pci = true;
            bool any = false;
            for (const PciDevice& device : devices) {
                if (!Matches(entry, device))
                    continue;
                any = true;
                // Copied, as one entry may match several devices and each needs its own card.
                Card match = card;
                match.device = device;
                // Without a configured id, vendor and device make one: 1234:5678 gives 12345678h.
                match.id = entry.id.value_or(std::uint32_t{device.vendor} << 16 | device.device);
                const auto [base, count] = IoPorts(entry, device);
                match.base = base;
                match.portCount = count;
                cards.push_back(std::move(match));
            }
            if (!any) {
                card.entryStatus = status::kNoMatch;
                cards.push_back(std::move(card));
            }
            break;
        }
        }
    }
    return cards;
}

std::pair<std::uint32_t, std::uint32_t> IoPorts(const CardEntry& entry, const PciDevice& device)
{
    const PciBar* chosen = nullptr;
    if (entry.bar)
        chosen = &device.bars[*entry.bar];
    else
        for (const PciBar& bar : device.bars)
            if (bar.IsIo()) {
                chosen = &bar;
                break;
            }
    // IsIo is tested again because a configured BAR may be a memory one. Passing means end >=
    // start, and the FFFFh limit keeps both casts lossless: C000h-C01Fh gives C000h and 20h.
    if (chosen && chosen->IsIo() && chosen->end <= 0xFFFF)
        return {static_cast<std::uint32_t>(chosen->start), static_cast<std::uint32_t>(chosen->Size())};
    return {0, 0};
}

} // namespace lorvan
