/*
 * Writes held ranges as text, one line each under a fixed header, and reads that text back.
 * FormatHeldRecord alters or drops what ParseHeldRecord would refuse, because one bad line voids
 * the whole record; a change to the limits on one side needs the same on the other.
 */
#include "held_record.h"

#include <charconv>
#include <cstdio>

namespace lorvan {
namespace {

bool Printable(char c)
{
    return c >= 0x20 && c <= 0x7E;
}

// 1 to 4 hex digits, the whole of text.
bool Port(std::string_view text, std::uint32_t& value)
{
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The four-digit limit keeps ports within FFFFh.
    return !text.empty() && text.size() <= 4 && ec == std::errc() && ptr == text.data() + text.size();
}

bool ParseLine(std::string_view line, HeldRange& range)
{
    const auto dash = line.find('-');
    const auto space = line.find(' ');
    // Only the first space ends the range, so names may contain spaces. A first dash after it
    // belongs to the name, and would make the length taken below wrap.
    if (dash == std::string_view::npos || space == std::string_view::npos || dash > space)
        return false;
    std::uint32_t first = 0, last = 0;
    const std::string_view name = line.substr(space + 1);
    if (!Port(line.substr(0, dash), first) || !Port(line.substr(dash + 1, space - dash - 1), last) ||
        last < first || name.empty() || name.size() > kMaxHolderName)
        return false;
    for (char c : name)
        if (!Printable(c))
            return false;
    // 0510-051b gives first 510h, count Ch.
    range = {{first, last - first + 1}, std::string(name)};
    return true;
}

} // namespace

std::string FormatHeldRecord(const std::vector<HeldRange>& held)
{
    std::string text = std::string(kHeldRecordHeader) + "\n";
    for (const HeldRange& h : held) {
        // A count of 0 would print a last port below the first, which the parser refuses.
        if (h.ports.count == 0 || h.ports.first + h.ports.count > kPortSpace)
            continue;
        std::string name = h.holder.empty() ? std::string(1, '?') : h.holder.substr(0, kMaxHolderName);
        for (char& c : name)
            if (!Printable(c))
                c = '?';
        char span[16];
        std::snprintf(span, sizeof span, "%04x-%04x ", h.ports.first, h.ports.first + h.ports.count - 1);
        text += span + name + "\n";
    }
    return text;
}

HeldRecord ParseHeldRecord(std::string_view text)
{
    HeldRecord record;
    const auto refuse = [&](std::size_t number, const char* why) {
        // Emptied so that no caller can act on the lines before the bad one.
        record.held.clear();
        record.error = "line " + std::to_string(number) + " " + why;
        return record;
    };
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const auto end = text.find('\n');
        if (end == std::string_view::npos)
            return refuse(number, "does not end"); // a record is written whole, or not at all
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        HeldRange range;
        if (number == 1) {
            if (line != kHeldRecordHeader)
                return refuse(1, "is not the record's header");
        } else if (ParseLine(line, range)) {
            record.held.push_back(std::move(range));
        } else {
            return refuse(number, "is not FIRST-LAST NAME");
        }
    }
    // Empty text never enters the loop, so the missing header is caught here.
    if (number == 0)
        return refuse(1, "is not the record's header");
    return record;
}

} // namespace lorvan
