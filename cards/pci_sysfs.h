#pragma once

// PCI devices as Linux's sysfs shows them under <root>/bus/pci/devices/:
// one directory per device, named by its address (0000:00:03.0), with text
// files for its ids, BARs (resource) and interrupt line (irq), a uio/uioN
// directory once uio_pci_generic has bound it, and a driver link.
// Listing needs no privileges.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lorvan {

struct PciBar {
    std::uint64_t start = 0, end = 0, flags = 0;

    static constexpr std::uint64_t kIoFlag = 0x100;             // IORESOURCE_IO
    static constexpr std::uint64_t kDisabledFlag = 0x10000000;  // IORESOURCE_DISABLED
    static constexpr std::uint64_t kUnsetFlag = 0x20000000;     // IORESOURCE_UNSET: no address assigned
    // An I/O BAR with ports assigned. One the kernel left unassigned or
    // disabled, or one at port 0 (where the PC's DMA controller, PIC and
    // timer sit, and never a card), has none to grant.
    bool IsIo() const
    {
        return (flags & kIoFlag) && !(flags & (kDisabledFlag | kUnsetFlag)) && start != 0 && end >= start;
    }
    std::uint64_t Size() const { return end - start + 1; }
};

struct PciDevice {
    std::string address; // 0000:00:03.0
    std::string path;    // its sysfs directory
    std::uint16_t vendor = 0, device = 0, subsystemVendor = 0, subsystemDevice = 0;
    std::array<PciBar, 6> bars{};
    unsigned irq = 0;                // 0: no interrupt line
    std::optional<unsigned> uio;     // N of /dev/uioN
    std::string driver;              // name of the bound driver, empty if none
    std::string driverOverride;      // the driver named for it in driver_override, empty if none
};

// The sysfs root is /sys unless a test names another.
std::string PciDevicesDirectory(const std::string& sysfsRoot);

// Every device, in PCI address order; devices whose ids cannot be read are left out.
std::vector<PciDevice> ListPciDevices(const std::string& sysfsRoot);

// Reads one device directory; nothing if its ids cannot be read.
std::optional<PciDevice> ReadPciDevice(const std::string& path, const std::string& address);

} // namespace lorvan
