/*
 * Converts port ranges to text and back, and checks a wanted block of ports against them.
 * ParsePortRanges accepts what FormatPortRanges writes for nonempty ranges inside the I/O space,
 * and one bad part rejects the whole text.
 */
#include "port_ranges.h"

#include <charconv>

namespace lorvan {
namespace {

std::optional<std::uint32_t> HexNumber(std::string_view text)
{
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 16);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

} // namespace

std::string FormatPortRanges(const std::vector<PortRange>& ranges)
{
    std::string text;
    for (const PortRange& range : ranges) {
        // Room for the longest part: a comma, eight hex digits, a colon and eight more make 18
        // characters.
        char part[24];
        char* p = part;
        if (!text.empty())
            *p++ = ',';
        p = std::to_chars(p, part + sizeof part, range.first, 16).ptr;
        *p++ = ':';
        p = std::to_chars(p, part + sizeof part, range.count, 16).ptr;
        text.append(part, p);
    }
    return text;
}

std::optional<std::vector<PortRange>> ParsePortRanges(std::string_view text)
{
    std::vector<PortRange> ranges;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const std::size_t colon = part.find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        const auto first = HexNumber(part.substr(0, colon));
        const auto count = HexNumber(part.substr(colon + 1));
        // Subtracting cannot wrap, since first is already known to be below kPortSpace. C000:4000
        // ends exactly at the limit and passes; C000:4001 does not.
        if (!first || !count || *count == 0 || *first >= kPortSpace || *count > kPortSpace - *first)
            return std::nullopt;
        ranges.push_back({*first, *count});
        // After "300:20," the rest is empty and the loop would end as if the text were complete.
        if (comma != std::string_view::npos && text.empty())
            return std::nullopt; // a trailing comma
    }
    return ranges;
}

// Neighbouring ranges are not joined: 300:10 and 310:10 do not cover 20 ports from 300. The sums
// are 64-bit so that a large first plus count cannot wrap to a small end.
bool RangesCover(const std::vector<PortRange>& ranges, std::uint32_t first, std::uint32_t count)
{
    for (const PortRange& range : ranges)
        if (first >= range.first && std::uint64_t{first} + count <= std::uint64_t{range.first} + range.count)
            return true;
    return false;
}

} // namespace lorvan
