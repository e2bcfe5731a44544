/*
 * Builds PciDevice records from the text files, links and directories sysfs keeps for a device.
 * ListPciDevices gathers and sorts the directory names, then passes them one by one to
 * ReadPciDevice, which reads through the small helpers above it. Unreadable vendor or device ids
 * drop the device; other unreadable details leave a default such as 0, an empty string or no
 * value. Nothing is cached, so a call reads sysfs afresh.
 */
#include "pci_sysfs.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace lorvan {
namespace {

namespace fs = std::filesystem;

// An empty file counts as unreadable, because getline then fails; a file holding just a newline
// gives an empty string.
std::optional<std::string> FirstLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    return line;
}

// sysfs writes numbers as 0x-prefixed hex ("0x10ec") or plain decimal (irq).
std::optional<std::uint64_t> Number(std::string_view text, int base)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n'))
        text.remove_suffix(1);
    // from_chars does not accept a 0x prefix, so "0x10ec" is cut to "10ec". A bare "0x" stays
    // whole and fails below, where parsing stops at the x.
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text has to be used up, so "12ab" in base 10 is refused instead of read as 12.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::uint16_t> Id(const fs::path& file)
{
    const auto line = FirstLine(file);
    const auto value = line ? Number(*line, 16) : std::nullopt;
    // Refused instead of cut to 16 bits, where 0x110EC would pass for 0x10EC.
    if (!value || *value > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

// The first six lines of resource are the BARs: "start end flags", in hex.
std::array<PciBar, 6> Bars(const fs::path& file)
{
    std::array<PciBar, 6> bars{};
    std::ifstream in(file);
    std::string line;
    for (PciBar& bar : bars) {
        if (!std::getline(in, line))
            break;
        std::istringstream fields(line);
        std::string start, end, flags;
        fields >> start >> end >> flags;
        const auto s = Number(start, 16), e = Number(end, 16), f = Number(flags, 16);
        // A line that does not parse leaves its slot all zero, so later BARs keep their index and
        // IsIo() is false for this one.
        if (s && e && f)
            bar = PciBar{*s, *e, *f};
    }
    return bars;
}

std::optional<unsigned> UioNumber(const fs::path& deviceDir)
{
    std::error_code ec;
    // Without a uio directory the iterator sets ec and equals the end, so the loop is skipped.
    for (const auto& entry : fs::directory_iterator(deviceDir / "uio", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("uio", 0) != 0)
            continue;
        // "uio12" gives 12; a bare "uio" leaves no digits and is skipped. The upper limit keeps
        // the cast lossless.
        if (const auto n = Number(std::string_view(name).substr(3), 10); n && *n < 1u << 20)
            return static_cast<unsigned>(*n);
    }
    return std::nullopt;
}

std::string DriverName(const fs::path& deviceDir)
{
    std::error_code ec;
    // The link's last path component is the driver's name; an unbound device has no link, which
    // sets ec.
    const fs::path target = fs::read_symlink(deviceDir / "driver", ec);
    return ec ? std::string() : target.filename().string();
}

} // namespace

std::string PciDevicesDirectory(const std::string& sysfsRoot)
{
    return (fs::path(sysfsRoot) / "bus" / "pci" / "devices").string();
}

std::optional<PciDevice> ReadPciDevice(const std::string& path, const std::string& address)
{
    const fs::path dir(path);
    const auto vendor = Id(dir / "vendor");
    const auto device = Id(dir / "device");
    if (!vendor || !device)
        return std::nullopt;

    PciDevice found;
    found.address = address;
    found.path = path;
    found.vendor = *vendor;
    found.device = *device;
    found.subsystemVendor = Id(dir / "subsystem_vendor").value_or(0);
    found.subsystemDevice = Id(dir / "subsystem_device").value_or(0);
    found.bars = Bars(dir / "resource");
    if (const auto irq = FirstLine(dir / "irq"))
        if (const auto n = Number(*irq, 10); n && *n <= 0xFFFFFFFFu)
            found.irq = static_cast<unsigned>(*n);
    found.uio = UioNumber(dir);
    found.driver = DriverName(dir);
    // The kernel shows "(null)" when no driver is named.
    if (const auto named = FirstLine(dir / "driver_override"); named && *named != "(null)")
        found.driverOverride = *named;
    return found;
}

std::vector<PciDevice> ListPciDevices(const std::string& sysfsRoot)
{
    std::vector<std::string> addresses;
    std::error_code ec;
    const fs::path devices = PciDevicesDirectory(sysfsRoot);
    for (const auto& entry : fs::directory_iterator(devices, ec))
        addresses.push_back(entry.path().filename().string());
    // Names are fixed-width (domain:bus:slot.function, hex), so name order is address order.
    std::sort(addresses.begin(), addresses.end());

    std::vector<PciDevice> found;
    // A device that disappears after the names were gathered yields nothing here and is skipped.
    for (const std::string& address : addresses)
        if (auto device = ReadPciDevice((devices / address).string(), address))
            found.push_back(std::move(*device));
    return found;
}

} // namespace lorvan
