#pragma once

#include <cstdint>

// Statuses returned by the hardware library's queries and waits. The program
// shows them as unsigned decimal numbers; docs/linux-cards.md has the same table.
// 1 and 2 mean the same as in the stand-in.
namespace lorvan::status {
inline constexpr std::uint32_t kOk = 0;
inline constexpr std::uint32_t kNoSuchCard = 1;      // card number outside 0..count-1
inline constexpr std::uint32_t kBadArgument = 2;     // null pointer, unsupported byte count
inline constexpr std::uint32_t kNoPortPermission = 3; // the process lacks CAP_SYS_RAWIO
inline constexpr std::uint32_t kNoIoBar = 4;         // no I/O-port BAR, or the configured BAR is not one
inline constexpr std::uint32_t kNoInterrupt = 5;     // ISA card, or PCI device without an interrupt line
inline constexpr std::uint32_t kDeviceGone = 6;      // left sysfs, or its UIO node failed
inline constexpr std::uint32_t kNoUioPermission = 7; // /dev/uioN or the sysfs config file not accessible
inline constexpr std::uint32_t kNotBoundToUio = 8;   // not bound to uio_pci_generic
inline constexpr std::uint32_t kNoMatch = 9;         // configuration entry matches no device
inline constexpr std::uint32_t kBadConfigLine = 10;  // configuration line does not parse
inline constexpr std::uint32_t kDriverRefused = 11;  // uio_pci_generic cannot take it: named but not bound, or no INTx masking
inline constexpr std::uint32_t kKernelLockdown = 12; // the kernel is locked down: no port I/O, no config writes
inline constexpr std::uint32_t kNoUioNode = 13;      // bound to uio_pci_generic, but its /dev/uioN is missing
inline constexpr std::uint32_t kCardBusy = 14;       // another program is waiting on the card
inline constexpr std::uint32_t kStillAsserting = 15; // the card still asserts its interrupt after the acknowledgement
inline constexpr std::uint32_t kLineNotReenabled = 16; // the card's line cannot be re-enabled: config write refused, helper ended or refused
} // namespace lorvan::status
