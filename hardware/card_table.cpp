#include "card_table.h"

#include "port_access.h"
#include "status.h"

#include <cstdio>
#include <cstdlib>

namespace lorvan {
namespace {

bool Matches(const CardEntry& entry, const PciDevice& device)
{
    return device.vendor == entry.vendor && device.device == entry.device &&
           (!entry.matchSubsystem || (device.subsystemVendor == entry.subsystemVendor &&
                                      device.subsystemDevice == entry.subsystemDevice));
}

std::string Environment(const char* name, const char* fallback)
{
    // secure_getenv: a set-user-id or file-capability program must not let
    // its caller point it at another configuration or device tree.
    const char* value = secure_getenv(name);
    return value && *value ? value : fallback;
}

CardTable Survey()
{
    CardTable table;
    table.confPath = Environment("LORVAN_CARDS_CONF", "/etc/lorvan/cards.conf");
    table.sysfsRoot = Environment("LORVAN_SYSFS_ROOT", "/sys");
    table.devRoot = Environment("LORVAN_DEV_ROOT", "/dev");
    const CardsConf conf = LoadCardsConf(table.confPath);
    for (const std::string& message : conf.messages)
        std::fprintf(stderr, "%s\n", message.c_str());
    table.cards = MatchCards(conf.entries, ListPciDevices(table.sysfsRoot));
    for (std::size_t i = 0; i < table.cards.size(); ++i)
        for (const std::string& message : RegisterProblems(table.cards[i], static_cast<std::int32_t>(i), table.confPath))
            std::fprintf(stderr, "%s\n", message.c_str());
    return table;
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
                Card match = card;
                match.device = device;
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
    if (chosen && chosen->IsIo() && chosen->end <= 0xFFFF)
        return {static_cast<std::uint32_t>(chosen->start), static_cast<std::uint32_t>(chosen->Size())};
    return {0, 0};
}

std::vector<std::string> RegisterProblems(const Card& card, std::int32_t number, const std::string& confPath)
{
    std::vector<std::string> problems;
    if (card.entryStatus != 0 || card.portCount == 0)
        return problems;
    auto check = [&](const char* what, std::uint32_t offset, unsigned bytes) {
        std::uint32_t port = 0;
        if (CardPort(card, offset, bytes, port))
            return;
        char text[200];
        std::snprintf(text, sizeof text, "lorvan: %s line %d: %s register %X (%u bits) lies outside card %X's %X ports",
                      confPath.c_str(), card.entry.line, what, static_cast<unsigned>(offset), bytes * 8,
                      static_cast<unsigned>(number), static_cast<unsigned>(card.portCount));
        problems.emplace_back(text);
    };
    for (std::uint32_t offset : card.entry.dataOffsets)
        check("data", offset, 1);
    for (const RegisterOp& op : card.entry.ack)
        check("ack", op.offset, op.bytes);
    return problems;
}

const CardTable& Cards()
{
    // Never destroyed: waits may outlive main().
    static const CardTable* const table = new CardTable(Survey());
    return *table;
}

const Card* FindCard(std::int32_t number)
{
    const auto& cards = Cards().cards;
    if (number < 0 || static_cast<std::size_t>(number) >= cards.size())
        return nullptr;
    return &cards[static_cast<std::size_t>(number)];
}

} // namespace lorvan
