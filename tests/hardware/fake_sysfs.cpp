/*
 * Builds a throw-away directory tree that looks like the PCI part of sysfs, out of real files,
 * links and FIFOs. The constructor makes the common directories, Add fills in one device, and the
 * other methods find that device again by its address. The modification time of the config file is
 * part of the state: Add sets it to a fixed past date, and ConfigWritten reports whether it has
 * changed since.
 */
#include "fake_sysfs.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A fake config file's mtime from its Add on: a write moves it to now.
constexpr timespec kConfigAdded{946684800, 0}; // 2000-01-01

// Replaces the whole content; the directory must exist already.
void Write(const fs::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

// Pads with zeros to at least the given digits: 2 with four digits gives "0x0002".
std::string Hex(std::uint64_t value, int digits)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

} // namespace

FakeSysfs::FakeSysfs()
{
    std::string pattern = (fs::temp_directory_path() / "lorvan-sysfs-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    fs::create_directories(root_ / "sys/bus/pci/devices");
    fs::create_directories(root_ / "sys/bus/pci/drivers/uio_pci_generic");
    fs::create_directories(root_ / "dev");
}

FakeSysfs::~FakeSysfs()
{
    std::error_code ec;
    // The overload with an error code does not throw on a failed removal, which matters in a
    // destructor.
    fs::remove_all(root_, ec);
}

fs::path FakeSysfs::DevicePath(const std::string& address) const
{
    return root_ / "sys/bus/pci/devices" / address;
}

// Expects an address that has no driver link yet, because creating a link over an existing one
// throws.
void FakeSysfs::Add(const FakePciDevice& device)
{
    const fs::path dir = DevicePath(device.address);
    fs::create_directories(dir);
    Write(dir / "vendor", Hex(device.vendor, 4) + "\n");
    Write(dir / "device", Hex(device.device, 4) + "\n");
    Write(dir / "subsystem_vendor", Hex(device.subsystemVendor, 4) + "\n");
    Write(dir / "subsystem_device", Hex(device.subsystemDevice, 4) + "\n");
    Write(dir / "irq", std::to_string(device.irq) + "\n");
    std::string resource;
    for (std::size_t i = 0; i < 13; ++i) { // 6 BARs, the ROM and the bridge windows
        // BARs that are not given become lines of zeros, so the file has 13 lines for any device.
        const FakeBar bar = i < device.bars.size() ? device.bars[i] : FakeBar{};
        resource += Hex(bar.start, 16) + " " + Hex(bar.end, 16) + " " + Hex(bar.flags, 16) + "\n";
    }
    Write(dir / "resource", resource);
    std::string config(64, '\0');
    config[0] = static_cast<char>(device.vendor & 0xFF);
    // The command is stored low byte first: 0x0400 gives 00 at offset 4 and 04 at offset 5.
    config[4] = static_cast<char>(device.command & 0xFF);
    config[5] = static_cast<char>(device.command >> 8);
    Write(dir / "config", config);
    const timespec times[2] = {kConfigAdded, kConfigAdded};
    // Has to follow the last write to config, which would move the time again. It also has to
    // precede the swap below, since it would follow the link to /dev/zero.
    if (utimensat(AT_FDCWD, (dir / "config").c_str(), times, 0) != 0)
        throw std::runtime_error("cannot date the config of " + device.address);
    if (!device.intxMasking)
        RemoveIntxMasking(device.address);
    Write(dir / "driver_override", (device.driverOverride.empty() ? "(null)" : device.driverOverride) + "\n");
    // With uio set, the driver field is ignored.
    if (device.uio) {
        fs::create_directories(dir / "uio" / ("uio" + std::to_string(*device.uio)));
        fs::create_directory_symlink("../../../bus/pci/drivers/uio_pci_generic", dir / "driver");
    } else if (!device.driver.empty()) {
        fs::create_directories(root_ / "sys/bus/pci/drivers" / device.driver);
        fs::create_directory_symlink("../../../bus/pci/drivers/" + device.driver, dir / "driver");
    }
}

void FakeSysfs::Remove(const std::string& address)
{
    fs::remove_all(DevicePath(address));
}

void FakeSysfs::Rebind(const std::string& address, const std::string& driver)
{
    const fs::path dir = DevicePath(address);
    // Removes the link itself, not the driver's directory. It must be gone before a new one can be
    // made.
    fs::remove(dir / "driver");
    // Binding to uio_pci_generic keeps an existing uio directory but does not create one.
    if (driver != "uio_pci_generic")
        fs::remove_all(dir / "uio");
    if (driver.empty())
        return;
    fs::create_directories(root_ / "sys/bus/pci/drivers" / driver);
    fs::create_directory_symlink("../../../bus/pci/drivers/" + driver, dir / "driver");
}

int FakeSysfs::MakeUioNode(unsigned uio, unsigned mode)
{
    const fs::path node = root_ / "dev" / ("uio" + std::to_string(uio));
    if (mkfifo(node.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed");
    // On Linux, opening a FIFO for reading and writing does not wait for a peer. The caller owns
    // the descriptor.
    const int fd = open(node.c_str(), O_RDWR | O_CLOEXEC);
    // Done after the open, so a mode that denies access does not stop this descriptor; chmod also
    // ignores the umask.
    chmod(node.c_str(), mode);
    return fd;
}

std::uint8_t FakeSysfs::ConfigByte(const std::string& address, unsigned offset) const
{
    const int fd = open((DevicePath(address) / "config").c_str(), O_RDONLY);
    std::uint8_t value = 0;
    // 0xEE stands for a failed read, such as offset 64 in the 64-byte file Add writes.
    if (fd < 0 || pread(fd, &value, 1, offset) != 1)
        value = 0xEE;
    if (fd >= 0)
        close(fd);
    return value;
}

// Writes in place and moves the modification time, so ConfigWritten reports true afterwards.
void FakeSysfs::SetConfigByte(const std::string& address, unsigned offset, std::uint8_t value)
{
    const int fd = open((DevicePath(address) / "config").c_str(), O_WRONLY);
    if (fd < 0 || pwrite(fd, &value, 1, offset) != 1)
        throw std::runtime_error("cannot write config of " + address);
    close(fd);
}

// Reads to the end of the file, so it must not be used after RemoveIntxMasking: /dev/zero has no
// end. A missing file gives an empty string.
std::string FakeSysfs::Config(const std::string& address) const
{
    std::ifstream in(DevicePath(address) / "config", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool FakeSysfs::ConfigWritten(const std::string& address) const
{
    struct stat st {};
    if (stat((DevicePath(address) / "config").c_str(), &st) != 0)
        throw std::runtime_error("no config file of " + address);
    return st.st_mtim.tv_sec != kConfigAdded.tv_sec || st.st_mtim.tv_nsec != kConfigAdded.tv_nsec;
}

void FakeSysfs::RemoveIntxMasking(const std::string& address)
{
    const fs::path config = DevicePath(address) / "config";
    fs::remove(config);
    fs::create_symlink("/dev/zero", config);
}

std::string FakeSysfs::WriteFile(const std::string& name, const std::string& text) const
{
    Write(root_ / name, text);
    return (root_ / name).string();
}

// Shifts the hex mask of effective capabilities: with mask 2, capability 1 is held and capability
// 0 is not. Without a CapEff line the answer is false.
bool ProcessHasCapability(int capability)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("CapEff:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> capability) & 1;
    return false;
}
