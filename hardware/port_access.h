#pragma once

// Port reads and writes, the one place of the library that runs the port
// instructions: each access first makes sure the calling thread holds its
// ports (see port_grants.h). bytes is 1, 2 or 4. A port the thread cannot be
// granted reads as all ones and ignores writes.

#include "card_table.h"

#include <cstdint>

namespace lorvan {

// Absolute ports: the operator's business, asked for as they are touched.
std::uint32_t ReadPort(std::uint32_t port, unsigned bytes);
void WritePort(std::uint32_t port, unsigned bytes, std::uint32_t value);

// Relative to the card's base. Only the card's own ports can be reached: an
// access that does not lie wholly inside them is refused. A thread's first
// access to a card asks for all of the card's ports at once.
std::uint32_t ReadCardPort(const ServedCard& card, std::uint32_t offset, unsigned bytes);
void WriteCardPort(const ServedCard& card, std::uint32_t offset, unsigned bytes, std::uint32_t value);

// Where a relative access lands: false if it is not wholly inside the card's
// ports (a card that matched no device, or has no I/O BAR, has none).
inline bool CardPort(const ServedCard& card, std::uint32_t offset, unsigned bytes, std::uint32_t& port)
{
    if (std::uint64_t{offset} + bytes > card.portCount)
        return false;
    port = card.base + offset;
    return true;
}

// All ones in the low 8, 16 or 32 bits.
constexpr std::uint32_t AllOnes(unsigned bytes) { return 0xFFFFFFFFu >> (32 - 8 * bytes); }

} // namespace lorvan
