// Feeds arbitrary text to the parser of root's held-ports record, which
// lorvan-run runs with privilege. Beyond not crashing: a record is taken
// whole or refused with one line and no range; every range it takes lies
// inside 0-FFFF with a printable name the writer could have written, so
// writing it again gives a record that reads back the same; and an isa
// card on a recorded range is never granted.
#include "grant_plan.h"
#include "held_record.h"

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
    const lorvan::HeldRecord record = lorvan::ParseHeldRecord(text);
    if (!record.error.empty()) {
        Require(record.held.empty() && record.error.find('\n') == std::string::npos);
        return 0;
    }
    for (const lorvan::HeldRange& h : record.held) {
        Require(h.ports.count != 0 && h.ports.first + h.ports.count <= lorvan::kPortSpace);
        Require(!h.holder.empty() && h.holder.size() <= lorvan::kMaxHolderName);
        for (char c : h.holder)
            Require(c >= 0x20 && c <= 0x7E);
    }
    const lorvan::HeldRecord again = lorvan::ParseHeldRecord(lorvan::FormatHeldRecord(record.held));
    Require(again.error.empty() && again.held.size() == record.held.size());
    for (std::size_t i = 0; i < record.held.size(); ++i)
        Require(again.held[i].ports == record.held[i].ports && again.held[i].holder == record.held[i].holder);

    std::vector<lorvan::Card> cards;
    for (const lorvan::HeldRange& h : record.held) {
        lorvan::Card card;
        card.base = h.ports.first;
        card.portCount = h.ports.count;
        cards.push_back(card);
    }
    const auto plan = lorvan::run::PlanGrants(cards, {}, {record.held, {}});
    Require(plan.ports.empty() && plan.notes.size() == cards.size());
    return 0;
}
