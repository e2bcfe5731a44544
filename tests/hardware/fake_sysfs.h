#pragma once

// A fake Linux sysfs PCI tree in a temporary directory, laid out as the
// hardware library reads it: bus/pci/devices/<address>/ with vendor,
// device, subsystem_*, resource, irq, config, uio/uioN and a driver link;
// and a dev/ directory whose uioN nodes are FIFOs, so that a test raises an
// "interrupt" by writing the 4-byte count.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct FakeBar {
    std::uint64_t start = 0, end = 0, flags = 0;
};

struct FakePciDevice {
    std::string address;
    std::uint16_t vendor = 0x1234, device = 0;
    std::uint16_t subsystemVendor = 0, subsystemDevice = 0;
    std::vector<FakeBar> bars; // BAR0.. (the rest are empty)
    unsigned irq = 11;
    std::optional<unsigned> uio; // bound to uio_pci_generic as /dev/uioN
    std::string driver;          // another driver, when not bound to UIO
    std::string driverOverride;  // the driver named in driver_override
    std::uint16_t command = 0x0400; // config bytes 4-5; INTX_DISABLE set, as the kernel leaves it at an interrupt
    bool intxMasking = true;        // false: see FakeSysfs::RemoveIntxMasking
};

inline constexpr std::uint64_t kIoBarFlags = 0x40101;
inline constexpr std::uint64_t kMemBarFlags = 0x40200;

class FakeSysfs {
public:
    FakeSysfs();  // a fresh temporary directory
    ~FakeSysfs(); // removes it

    const std::filesystem::path& Root() const { return root_; }
    std::string SysfsRoot() const { return (root_ / "sys").string(); }
    std::string DevRoot() const { return (root_ / "dev").string(); }
    std::filesystem::path DevicePath(const std::string& address) const;

    void Add(const FakePciDevice& device);
    void Remove(const std::string& address);
    // Binds the device to another driver, or to none (""), as a write to a
    // driver's bind and unbind files does; its uio directory goes with UIO.
    void Rebind(const std::string& address, const std::string& driver);

    // The device's UIO node as a FIFO held open for writing (so the library's
    // open never blocks); returns the descriptor.
    int MakeUioNode(unsigned uio, unsigned mode = 0600);

    // One byte of the device's config file.
    std::uint8_t ConfigByte(const std::string& address, unsigned offset) const;
    void SetConfigByte(const std::string& address, unsigned offset, std::uint8_t value);
    std::string Config(const std::string& address) const; // every byte of it
    // Whether anything has written the config file since Add (its mtime moved).
    bool ConfigWritten(const std::string& address) const;
    // Makes the config file /dev/zero: it reads all zero and every write
    // vanishes, as INTX_DISABLE does on a device without PCI 2.3 INTx
    // masking, where the bit is hard-wired to 0.
    void RemoveIntxMasking(const std::string& address);

    std::string WriteFile(const std::string& name, const std::string& text) const; // in Root(); its path

private:
    std::filesystem::path root_;
};

// Whether this process holds the capability, from /proc/self/status.
bool ProcessHasCapability(int capability);
