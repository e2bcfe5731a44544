/*
 * Lets a port instruction run only after the calling thread's grant record covers the ports it
 * touches. Absolute accesses ask for just those ports, while card accesses are first checked
 * against the card's range and then ask for all of it.
 */
#include "port_access.h"

#include "port_grants.h"
#include "port_io.h"

namespace lorvan {
namespace {

std::uint32_t In(std::uint32_t port, unsigned bytes)
{
    // The cast loses nothing, as ThreadHolds has already placed the port inside the I/O space.
    const auto p = static_cast<std::uint16_t>(port);
    switch (bytes) {
    case 1: return io::inb(p);
    case 2: return io::inw(p);
    default: return io::inl(p);
    }
}

void Out(std::uint32_t port, unsigned bytes, std::uint32_t value)
{
    const auto p = static_cast<std::uint16_t>(port);
    switch (bytes) {
    case 1: io::outb(p, static_cast<std::uint8_t>(value)); break;
    case 2: io::outw(p, static_cast<std::uint16_t>(value)); break;
    default: io::outl(p, value); break;
    }
}

} // namespace

std::uint32_t ReadPort(std::uint32_t port, unsigned bytes)
{
    return ThreadHolds(port, bytes, port, bytes) ? In(port, bytes) : AllOnes(bytes);
}

void WritePort(std::uint32_t port, unsigned bytes, std::uint32_t value)
{
    if (ThreadHolds(port, bytes, port, bytes))
        Out(port, bytes, value);
}

std::uint32_t ReadCardPort(const ServedCard& card, std::uint32_t offset, unsigned bytes)
{
    std::uint32_t port = 0;
    // CardPort must run first, since it sets port. With 8 ports, 4 bytes at offset 6 would end at
    // 10, so no grant is even asked for.
    if (!CardPort(card, offset, bytes, port) || !ThreadHolds(port, bytes, card.base, card.portCount))
        return AllOnes(bytes);
    return In(port, bytes);
}

void WriteCardPort(const ServedCard& card, std::uint32_t offset, unsigned bytes, std::uint32_t value)
{
    std::uint32_t port = 0;
    if (CardPort(card, offset, bytes, port) && ThreadHolds(port, bytes, card.base, card.portCount))
        Out(port, bytes, value);
}

} // namespace lorvan
