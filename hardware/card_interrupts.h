#pragma once

#include <chrono>
#include <cstdint>

namespace lorvan {

// Waits for the interrupt of the card with that number; data (3 bytes), if
// not null, gets the card's data bytes. Waits that cannot be served (no such
// card, ISA card, no interrupt line, not bound to uio_pci_generic, no access
// to its device files, device gone) return their status at once.
std::uint32_t WaitForCardInterrupt(std::int32_t number, std::uint8_t* data);

// Returns once every card's listener has done what it owes for interrupts
// that waits have served (re-enabling the line, the storm guard and its
// message), or after limit per card. Runs by itself at the end of the
// process; the QEMU rig's storm check ends its program right after the report.
void SettleInterrupts(std::chrono::milliseconds limit);

} // namespace lorvan
