/*
 * Reads a list of cards from text and turns each line that holds more than blanks and a comment
 * into one CardEntry, with a message for each line it cannot read. LoadCardsConf loads the file
 * and passes the text to ParseCardsConf, which cuts it into lines and tokens. ParseLine takes the
 * card kind and its fixed fields, then ParseOption each KEY=VALUE after them. The helpers throw
 * LineError, caught line by line, so a bad line does not stop the rest. Tokens are views into the
 * text, which must stay alive while it is parsed.
 */
#include "cards_conf.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <tuple>

namespace lorvan {
namespace {

// Carries only what is wrong; ParseCardsConf puts the path and line number in front.
struct LineError {
    std::string what;
};

// Splits at any one of the separators and keeps empty parts: "a,,b" gives three parts, "a," gives
// two and an empty text gives one. The loop also runs at pos == size to deliver that last part.
std::vector<std::string_view> Split(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(separators, pos), text.size());
        parts.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

// Runs of blanks leave empty parts, which are dropped. Having \r among the separators makes files
// with CRLF line ends read the same.
std::vector<std::string_view> Tokens(std::string_view line)
{
    std::vector<std::string_view> tokens;
    for (std::string_view part : Split(line, " \t\r\f\v"))
        if (!part.empty())
            tokens.push_back(part);
    return tokens;
}

std::string Quoted(std::string_view text)
{
    std::string quoted(1, '"');
    quoted.append(text);
    quoted += '"';
    return quoted;
}

// Hex digits only (no sign, no 0x), at most max.
std::uint32_t Hex(std::string_view text, std::uint32_t max, std::string_view what)
{
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 16);
    // from_chars stops at the first character that does not fit, so comparing ptr with end rejects
    // "12g" as well as "0x10", which stops at the x.
    if (text.empty() || ec != std::errc() || ptr != end)
        throw LineError{std::string(what) + " " + Quoted(text) + " is not a hex number"};
    if (value > max) {
        char limit[16];
        // to_chars writes no terminating zero, so the string is built from the range up to r.ptr.
        const auto r = std::to_chars(limit, limit + sizeof limit, max, 16);
        throw LineError{std::string(what) + " " + Quoted(text) + " is above " +
                        std::string(limit, r.ptr)};
    }
    return value;
}

std::pair<std::uint16_t, std::uint16_t> IdPair(std::string_view text, std::string_view what)
{
    const auto parts = Split(text, ":");
    // "10ec:" has two parts and passes here, but Hex then refuses the empty one. Its limit of FFFF
    // means the casts lose nothing.
    if (parts.size() != 2)
        throw LineError{std::string(what) + " " + Quoted(text) + " is not VENDOR:DEVICE"};
    return {static_cast<std::uint16_t>(Hex(parts[0], 0xFFFF, what)),
            static_cast<std::uint16_t>(Hex(parts[1], 0xFFFF, what))};
}

// Reads one register access: "w16:3e=ffff" becomes a 2-byte write of FFFF at offset 3E, "r8:10" a
// 1-byte read at offset 10.
RegisterOp Operation(std::string_view text)
{
    RegisterOp op;
    const std::size_t colon = text.find(':');
    const std::string_view kind = text.substr(0, colon);
    if (colon == std::string_view::npos || kind.size() < 2 || (kind[0] != 'w' && kind[0] != 'r'))
        throw LineError{"ack operation " + Quoted(text) + " is not wW:OFFSET=VALUE or rW:OFFSET"};
    op.write = kind[0] == 'w';
    const std::string_view width = kind.substr(1);
    if (width == "8")
        op.bytes = 1;
    else if (width == "16")
        op.bytes = 2;
    else if (width == "32")
        op.bytes = 4;
    else
        throw LineError{"ack operation " + Quoted(text) + " has a width other than 8, 16 or 32"};

    std::string_view rest = text.substr(colon + 1);
    const std::size_t equals = rest.find('=');
    // Compares two truths, so one test catches both a write without "=" and a read with one.
    if (op.write != (equals != std::string_view::npos))
        throw LineError{"ack operation " + Quoted(text) +
                        (op.write ? " writes no value" : " is a read and takes no value")};
    op.offset = Hex(rest.substr(0, equals), 0xFFFF, "ack offset");
    if (op.write) {
        // Four bytes need their own case because shifting a 32-bit value by 32 is undefined. For
        // two bytes the formula gives (1 << 16) - 1 = FFFF.
        const std::uint32_t max = op.bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * op.bytes)) - 1;
        op.value = Hex(rest.substr(equals + 1), max, "ack value");
    }
    return op;
}

// seen holds the keys of the current line only. As a key can come just once, data and ack fill
// lists that start out empty.
void ParseOption(CardEntry& entry, std::string_view token, std::vector<std::string_view>& seen)
{
    const std::size_t equals = token.find('=');
    if (equals == std::string_view::npos)
        throw LineError{"unexpected " + Quoted(token) + " (options are KEY=VALUE)"};
    const std::string_view key = token.substr(0, equals);
    const std::string_view value = token.substr(equals + 1);
    for (std::string_view earlier : seen)
        if (earlier == key)
            throw LineError{Quoted(key) + " is given twice"};
    seen.push_back(key);

    // An isa card takes only id; the other keys fall through to the unknown option error.
    const bool pci = entry.kind == CardEntry::Kind::Pci;
    if (key == "id") {
        entry.id = Hex(value, 0xFFFFFFFF, "id");
    } else if (pci && key == "subsystem") {
        const auto [v, d] = IdPair(value, "subsystem");
        entry.matchSubsystem = true;
        entry.subsystemVendor = v;
        entry.subsystemDevice = d;
    } else if (pci && key == "bar") {
        // A PCI device has at most six BARs, 0 to 5. IoPorts uses this number as an index without
        // a further check.
        entry.bar = Hex(value, 5, "bar");
    } else if (pci && key == "data") {
        // The order of the list is kept. An empty value still gives one empty part, which Hex
        // rejects, so "data=" is an error and not an empty list.
        for (std::string_view offset : Split(value, ","))
            entry.dataOffsets.push_back(Hex(offset, 0xFFFF, "data offset"));
        if (entry.dataOffsets.size() > kMaxDataBytes)
            throw LineError{"data lists more than 3 registers"};
    } else if (pci && key == "ack") {
        for (std::string_view op : Split(value, ","))
            entry.ack.push_back(Operation(op));
    } else {
        throw LineError{"unknown option " + Quoted(key) + (pci ? "" : " for an isa card")};
    }
}

// Needs at least one token, since tokens[0] is read unchecked; ParseCardsConf skips lines that
// have none.
CardEntry ParseLine(const std::vector<std::string_view>& tokens)
{
    CardEntry entry;
    std::size_t next = 0;
    if (tokens[0] == "pci") {
        entry.kind = CardEntry::Kind::Pci;
        if (tokens.size() < 2)
            throw LineError{"pci needs VENDOR:DEVICE"};
        std::tie(entry.vendor, entry.device) = IdPair(tokens[1], "PCI id");
        next = 2;
    } else if (tokens[0] == "isa") {
        entry.kind = CardEntry::Kind::Isa;
        if (tokens.size() < 3)
            throw LineError{"isa needs BASE and COUNT"};
        entry.base = Hex(tokens[1], 0xFFFF, "base");
        entry.portCount = Hex(tokens[2], 0x10000, "port count");
        // base is at most FFFF, so the subtraction cannot wrap. Base 300 leaves room for FD00
        // ports, and a count of 20 takes 300 to 31F; the full 10000 fits only at base 0.
        if (entry.portCount == 0 || entry.portCount > 0x10000 - entry.base)
            throw LineError{"ports " + std::string(tokens[1]) + " + " + std::string(tokens[2]) +
                            " do not fit in the I/O space (0-FFFF)"};
        next = 3;
    } else {
        throw LineError{"unknown card kind " + Quoted(tokens[0]) + " (pci or isa)"};
    }
    std::vector<std::string_view> seen;
    for (; next < tokens.size(); ++next)
        ParseOption(entry, tokens[next], seen);
    return entry;
}

} // namespace

CardsConf ParseCardsConf(std::string_view text, std::string_view path)
{
    CardsConf conf;
    int number = 0;
    for (std::string_view line : Split(text, "\n")) {
        // Counted before blank lines are skipped, so the number in a message is the line's real
        // place in the file.
        ++number;
        // Without a "#" find returns npos and the whole line stays.
        line = line.substr(0, line.find('#'));
        const auto tokens = Tokens(line);
        if (tokens.empty())
            continue;
        try {
            conf.entries.push_back(ParseLine(tokens));
        } catch (const LineError& error) {
            // ParseLine threw before anything was added, so this default entry takes the line's
            // place. Either way exactly one entry was pushed, and back() below is the one for this
            // line.
            conf.entries.push_back(CardEntry{});
            conf.messages.push_back("lorvan: " + std::string(path) + " line " +
                                    std::to_string(number) + ": " + error.what);
        }
        conf.entries.back().line = number;
    }
    return conf;
}

CardsConf LoadCardsConf(const std::string& path)
{
    const std::string example = "one card per line, e.g. \"pci 10ec:8139\" or \"isa 300 20\"";
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // Saved at once, as later library calls may change errno.
        const int error = errno;
        CardsConf conf;
        if (error == ENOENT)
            conf.messages.push_back("lorvan: no cards: " + path + " does not exist; list the cards there, " +
                                    example);
        else
            conf.messages.push_back("lorvan: no cards: cannot read " + path + ": " + std::strerror(error));
        return conf;
    }
    std::ostringstream text;
    text << file.rdbuf();
    CardsConf conf = ParseCardsConf(text.str(), path);
    // A line that failed to parse counts as an entry, so this message appears only when the file
    // holds nothing but blanks and comments.
    if (conf.entries.empty())
        conf.messages.push_back("lorvan: no cards: " + path + " lists none; list the cards there, " + example);
    return conf;
}

} // namespace lorvan
