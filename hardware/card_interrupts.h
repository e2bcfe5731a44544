#pragma once

#include <cstdint>

namespace lorvan {

// Waits for the interrupt of the card with that number; data (3 bytes), if
// not null, gets the card's data bytes. Waits that cannot be served (no such
// card, ISA card, no interrupt line, not bound to or refused by
// uio_pci_generic, no access to its device files, device gone, kernel
// lockdown, another program waiting on the card, a card still asserting its
// last interrupt, a line that cannot be re-enabled) return their status at
// once. The calling thread cannot be
// cancelled while the library holds it.
std::uint32_t WaitForCardInterrupt(std::int32_t number, std::uint8_t* data);

} // namespace lorvan
