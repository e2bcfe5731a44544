// Feeds arbitrary text to the cards.conf parser, which lorvan-run runs with
// privilege. Beyond not crashing, it checks what the launcher relies on:
// every entry it accepts stays inside the I/O space and the limits the
// library documents, every rejected line is named once, and the ports a
// plan grants are sorted, disjoint, inside 0-FFFF and clear of the PC's
// fixed ports, every card refused for those being named once.
#include "card_match.h"
#include "cards_conf.h"
#include "grant_plan.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const lorvan::CardsConf conf = lorvan::ParseCardsConf(text, "cards.conf");

    std::size_t invalid = 0;
    int lastLine = 0;
    for (const lorvan::CardEntry& entry : conf.entries) {
        Require(entry.line > lastLine);
        lastLine = entry.line;
        switch (entry.kind) {
        case lorvan::CardEntry::Kind::Invalid:
            ++invalid;
            break;
        case lorvan::CardEntry::Kind::Isa:
            Require(entry.portCount != 0 && entry.base + entry.portCount <= 0x10000);
            break;
        case lorvan::CardEntry::Kind::Pci:
            Require(entry.dataOffsets.size() <= lorvan::kMaxDataBytes);
            Require(!entry.bar || *entry.bar <= 5);
            for (const lorvan::RegisterOp& op : entry.ack) {
                Require(op.bytes == 1 || op.bytes == 2 || op.bytes == 4);
                Require(op.bytes == 4 || op.value >> (8 * op.bytes) == 0);
                Require(op.write || op.value == 0);
            }
            break;
        }
    }
    Require(invalid == conf.messages.size());
    for (const auto& message : conf.messages)
        Require(message.find('\n') == std::string::npos);

    const auto& fixed = lorvan::FixedLegacyRanges();
    const auto cards = lorvan::MatchCards(conf.entries, {});
    const auto plan = lorvan::run::PlanGrants(cards, fixed, {});
    std::uint32_t end = 0;
    for (const lorvan::PortRange& range : plan.ports) {
        Require(range.count != 0 && range.first >= end && range.first + range.count <= 0x10000);
        Require(lorvan::FirstOverlap(fixed, range) == nullptr);
        end = range.first + range.count + 1; // merged: a gap of at least one port
    }
    std::size_t refused = 0;
    for (const lorvan::Card& card : cards)
        refused += card.entryStatus == 0 && card.portCount != 0 &&
                   lorvan::FirstOverlap(fixed, {card.base, card.portCount}) != nullptr;
    Require(plan.notes.size() == refused);
    return 0;
}
