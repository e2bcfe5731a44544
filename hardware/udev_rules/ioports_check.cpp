/*
 * Turns the text of /proc/ioports into a list of held port ranges and matches configured cards
 * against it. HeldIoports parses line by line, skips malformed lines and filters out names that do
 * not count as a holder. CheckCards then compares each usable card with each range and writes one
 * line per card in conflict.
 */
#include "ioports_check.h"

#include "udev_rules.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <sstream>

namespace lorvan::udev {
namespace {

bool Hex(std::string_view text, std::uint32_t& value)
{
    // from_chars stops quietly at the first character that is not hex, so the end pointer must
    // also reach the end of the text.
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
}

bool IsPciAddress(std::string_view name) // 0000:00:03.0, as the kernel names a BAR
{
    if (name.size() != 12 || name[4] != ':' || name[7] != ':' || name[10] != '.')
        return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11})
        if (!std::isxdigit(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

std::string PortText(std::uint32_t port)
{
    char text[16];
    std::snprintf(text, sizeof text, "%Xh", port);
    return text;
}

} // namespace

std::optional<std::vector<HeldRange>> HeldIoports(std::string_view procIoports)
{
    std::vector<HeldRange> held;
    bool anyAddress = false;
    std::istringstream lines{std::string(procIoports)};
    std::string line;
    while (std::getline(lines, line)) {
        // "  03f8-03ff : serial", indented two spaces per level of nesting.
        const auto colon = line.find(" : ");
        // In the sample line start is 2, dash 6 and colon 11, which gives 03f8 and 03ff, a range
        // of 8 ports. A dash found only in the name lies after the colon, and the line is skipped.
        const auto dash = line.find('-');
        const auto start = line.find_first_not_of(' ');
        if (colon == std::string::npos || dash == std::string::npos || start >= dash || dash > colon)
            continue;
        std::uint32_t first = 0, last = 0;
        if (!Hex(std::string_view(line).substr(start, dash - start), first) ||
            !Hex(std::string_view(line).substr(dash + 1, colon - dash - 1), last) || last < first ||
            last >= kPortSpace)
            continue;
        // Must come before the name filter: a skipped PCI entry still proves that the addresses
        // are visible.
        anyAddress = anyAddress || last != 0;
        const std::string name = line.substr(colon + 3);
        if (name.rfind("PCI Bus ", 0) == 0 || IsPciAddress(name) || name == kUioDriver)
            continue;
        held.push_back({{first, last - first + 1}, name});
    }
    if (!anyAddress)
        return std::nullopt;
    return held;
}

std::vector<std::string> CheckCards(const std::vector<Card>& cards, const std::vector<HeldRange>& held,
                                    const std::string& confPath)
{
    std::vector<std::string> lines;
    for (std::size_t number = 0; number < cards.size(); ++number) {
        const Card& card = cards[number];
        if (card.entryStatus != 0 || card.portCount == 0)
            continue;
        // Ranges are compared with exclusive ends: a card at 3F8h with 8 ports ends at 400h, so an
        // entry starting at 400h does not overlap it.
        std::string holders;
        for (const HeldRange& h : held)
            if (card.base < h.ports.first + h.ports.count && h.ports.first < card.base + card.portCount)
                holders += (holders.empty() ? "" : ", ") + PortText(h.ports.first) + "-" +
                           PortText(h.ports.first + h.ports.count - 1) + " " + h.holder;
        if (holders.empty())
            continue;
        char head[64];
        // The card number is its index in the full list, skipped cards included, printed in hex:
        // index 10 shows as A.
        std::snprintf(head, sizeof head, " line %d: card %zX (", card.entry.line, number);
        lines.push_back(confPath + head + PortText(card.base) + "-" + PortText(card.base + card.portCount - 1) +
                        ") overlaps " + holders);
    }
    return lines;
}

} // namespace lorvan::udev
