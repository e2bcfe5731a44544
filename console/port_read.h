#pragma once

#include "port_command.h"

#include <LORVAN.h>

#include <cstdint>

namespace cardbench {

// The library call of a read of one width, absolute or relative to a card.
template <PortAccess::Width width, bool relative>
inline std::uint32_t ReadPortAs(std::int32_t card, std::uint32_t port)
{
    using Width = PortAccess::Width;
    if constexpr (width == Width::Byte) {
        // The library hands back 16 bits even for a byte port; only the low
        // 8 belong to the port, and keeping them makes the answer a byte read.
        return static_cast<std::uint8_t>(relative ? RelInPortB(card, port) : InPortB(port));
    } else if constexpr (width == Width::Word) {
        return relative ? RelInPort(card, port) : InPort(port);
    } else {
        return relative ? RelInPortL(card, port) : InPortL(port);
    }
}

// The same, chosen for the access at hand: a negative card is an absolute
// port. Inline, so that a loop repeating reads (a watch) calls the library
// with no call of its own in between.
inline std::uint32_t ReadPort(PortAccess::Width width, std::int32_t card, std::uint32_t port)
{
    using Width = PortAccess::Width;
    const bool relative = card >= 0;
    switch (width) {
    case Width::Byte:
        return relative ? ReadPortAs<Width::Byte, true>(card, port) : ReadPortAs<Width::Byte, false>(card, port);
    case Width::Word:
        return relative ? ReadPortAs<Width::Word, true>(card, port) : ReadPortAs<Width::Word, false>(card, port);
    case Width::Long:
        return relative ? ReadPortAs<Width::Long, true>(card, port) : ReadPortAs<Width::Long, false>(card, port);
    }
    return 0;
}

} // namespace cardbench
