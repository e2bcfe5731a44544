/*
 * Builds the process's card table once and hands out const access to it. The first Cards() call
 * runs Survey(), which matches the configured entries against the PCI devices and prints what it
 * finds wrong; later calls, FindCard()'s included, reuse that table. A card's number is its index
 * there, so the order from MatchCards() must be kept.
 */
#include "card_table.h"

#include "lorvan_status.h"
#include "port_access.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace lorvan {
namespace {

std::string Environment(const char* name, const char* fallback)
{
    // secure_getenv: a set-user-id or file-capability program must not let
    // its caller point it at another configuration or device tree.
    const char* value = secure_getenv(name);
    // A variable set to nothing counts as unset and gives the fallback.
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
    for (Card& card : MatchCards(conf.entries, ListPciDevices(table.sysfsRoot)))
        table.cards.emplace_back(std::move(card));
    for (std::size_t i = 0; i < table.cards.size(); ++i)
        for (const std::string& message : RegisterProblems(table.cards[i], static_cast<std::int32_t>(i), table.confPath))
            std::fprintf(stderr, "%s\n", message.c_str());
    return table;
}

} // namespace

std::vector<std::string> RegisterProblems(const ServedCard& card, std::int32_t number, const std::string& confPath)
{
    std::vector<std::string> problems;
    // Without ports there is no range to check the offsets against.
    if (card.entryStatus != 0 || card.portCount == 0)
        return problems;
    auto check = [&](const char* what, std::uint32_t offset, unsigned bytes) {
        std::uint32_t port = 0;
        if (CardPort(card, offset, bytes, port))
            return;
        char text[200];
        // Offsets and the card number print in hex, so card 10 appears as A; a 2-byte ack shows as
        // 16 bits. A long path cuts the message short at 199 characters.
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

// Threads racing on the first call block until one finishes Survey(), which therefore must not
// call Cards() itself.
const CardTable& Cards()
{
    // Never destroyed: waits may outlive main().
    static const CardTable* const table = new CardTable(Survey());
    return *table;
}

const ServedCard* FindCard(std::int32_t number)
{
    const auto& cards = Cards().cards;
    // With three cards, 0 to 2 are found, while 3 and -1 give null.
    if (number < 0 || static_cast<std::size_t>(number) >= cards.size())
        return nullptr;
    return &cards[static_cast<std::size_t>(number)];
}

} // namespace lorvan
