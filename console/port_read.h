#pragma once

#include "port_command.h"

#include <LORVAN.h>

#include <cstdint>

namespace cardbench {

// The library call of a read of one width, absolute or relative to a card.
template <PortAccess::Width width, bool relative>
inline std::uint32_t ReadPortAs(const PortAccess& access)
{
    using Width = PortAccess::Width;
    const std::int32_t card = access.card;
    const std::uint32_t port = access.port;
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
inline std::uint32_t ReadPort(const PortAccess& access)
{
    using Width = PortAccess::Width;
    const bool relative = access.card >= 0;
    switch (access.width) {
    case Width::Byte:
        return relative ? ReadPortAs<Width::Byte, true>(access) : ReadPortAs<Width::Byte, false>(access);
    case Width::Word:
        return relative ? ReadPortAs<Width::Word, true>(access) : ReadPortAs<Width::Word, false>(access);
    case Width::Long:
        return relative ? ReadPortAs<Width::Long, true>(access) : ReadPortAs<Width::Long, false>(access);
    }
    return 0;
}

} // namespace cardbench
