#pragma once

// /etc/lorvan/cards.conf: which cards the library drives, one per line.
//
//   pci VVVV:DDDD [subsystem=VVVV:DDDD] [bar=N] [id=X] [data=R,R,R] [ack=OP,OP,...]
//   isa BASE COUNT [id=X]
//
// All numbers are hexadecimal without a prefix; '#' starts a comment. An ack
// operation is wW:OFF=VALUE (write) or rW:OFF (read, value discarded), W being
// 8, 16 or 32; offsets are ports relative to the card's base.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorvan {

struct RegisterOp {
    bool write = false;
    unsigned bytes = 1; // 1, 2 or 4
    std::uint32_t offset = 0;
    std::uint32_t value = 0;

    bool operator==(const RegisterOp&) const = default;
};

struct CardEntry {
    enum class Kind { Pci, Isa, Invalid };
    Kind kind = Kind::Invalid;
    int line = 0;

    // pci
    std::uint16_t vendor = 0, device = 0;
    bool matchSubsystem = false;
    std::uint16_t subsystemVendor = 0, subsystemDevice = 0;
    std::optional<unsigned> bar;                // default: the first I/O BAR
    std::vector<std::uint32_t> dataOffsets;     // at most 3
    std::vector<RegisterOp> ack;

    // isa
    std::uint32_t base = 0, portCount = 0;

    std::optional<std::uint32_t> id;
};

struct CardsConf {
    std::vector<CardEntry> entries;    // in file order, invalid lines included
    std::vector<std::string> messages; // one line each, for standard error
};

inline constexpr std::size_t kMaxDataBytes = 3;

// Parses the text of a cards.conf; path only names the file in messages.
CardsConf ParseCardsConf(std::string_view text, std::string_view path);

// Reads and parses the file; a missing, unreadable or empty file gives no
// entries and a one-line hint saying where the file goes.
CardsConf LoadCardsConf(const std::string& path);

} // namespace lorvan
