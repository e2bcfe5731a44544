#pragma once

// The PCI configuration registers and bits this project touches, and the
// kernel driver it hands cards to: each written only here. Offsets are
// within the config file that sysfs gives for each device (little-endian).

#include <cstdint>

namespace lorvan::pci {

inline constexpr unsigned kCommand = 0x04;                    // 16 bits
inline constexpr std::uint16_t kCommandIntxDisable = 0x0400;  // INTx masked (PCI 2.3); the kernel sets it at each interrupt
inline constexpr unsigned kStatus = 0x06;                     // 16 bits
inline constexpr std::uint16_t kStatusInterrupt = 0x0008;     // INTx asserted, masked or not (PCI 2.3)

// The same bits as single bytes. The line is masked and unmasked by writing
// the command register's upper byte alone, so that a read-modify-write never
// rewrites the lower byte's enables (I/O, memory, bus master) under the
// kernel.
inline constexpr unsigned kCommandHigh = kCommand + 1;
inline constexpr std::uint8_t kCommandHighIntxDisable = kCommandIntxDisable >> 8;
inline constexpr unsigned kStatusLow = kStatus;
inline constexpr std::uint8_t kStatusLowInterrupt = kStatusInterrupt & 0xFF;

// The kernel driver that gives a card's interrupt to user space through
// /dev/uioN and masks its line with kCommandIntxDisable.
inline constexpr const char* kUioDriver = "uio_pci_generic";

} // namespace lorvan::pci
