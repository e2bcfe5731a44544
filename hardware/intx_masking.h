#pragma once

// Whether a PCI device's interrupt line has PCI 2.3 INTx masking, which
// uio_pci_generic needs: before it takes a device the kernel toggles
// INTX_DISABLE (bit 10 of the command register, bit 2 of config byte 5),
// reads it back, and refuses the device without a word if the bit did not
// change (pci_intx_mask_supported). Many bridge chips of classic PCI I/O
// cards predate PCI 2.3 and have the bit hard-wired to 0.
//
// The library asks the same way, for a device that no driver holds (the
// toggle masks or unmasks its line for a moment, which only its own driver
// could mind), and puts the register back. Only byte 5 is written: the
// lower half holds the I/O, memory and bus-master enables.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lorvan {

enum class IntxMasking { kUnknown, kPresent, kAbsent };

struct IntxProbe {
    IntxMasking masking = IntxMasking::kUnknown;
    std::uint16_t command = 0;  // the command register as found
    bool restoreFailed = false; // byte 5 may be left with INTX_DISABLE toggled
};

// The device's configuration space as the probe reaches it: reads of count
// bytes and one-byte writes at an offset, false on failure.
struct ConfigSpace {
    std::function<bool(unsigned offset, std::uint8_t* bytes, unsigned count)> read;
    std::function<bool(unsigned offset, std::uint8_t byte)> write;
};

IntxProbe ProbeIntxMasking(const ConfigSpace& config);

// Through the device's sysfs config file; nothing, and nothing written, if
// this process cannot open it for writing.
std::optional<IntxProbe> ProbeIntxMasking(const std::string& configPath);

} // namespace lorvan
