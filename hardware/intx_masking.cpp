#include "intx_masking.h"

#include "pci_regs.h"

#include <fcntl.h>
#include <unistd.h>

namespace lorvan {
namespace {

std::optional<std::uint16_t> ReadCommand(const ConfigSpace& config)
{
    std::uint8_t bytes[2] = {};
    if (!config.read(pci::kCommand, bytes, 2))
        return std::nullopt;
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

} // namespace

IntxProbe ProbeIntxMasking(const ConfigSpace& config)
{
    IntxProbe probe;
    const auto found = ReadCommand(config);
    if (!found)
        return probe;
    probe.command = *found;
    const auto original = static_cast<std::uint8_t>(*found >> 8);

    const bool toggled = config.write(pci::kCommandHigh, static_cast<std::uint8_t>(original ^ pci::kCommandHighIntxDisable));
    const auto after = ReadCommand(config);

    // Put byte 5 back unless it is known to be unchanged: a failed write or
    // a failed read may still have left the bit toggled.
    if (!after || (*after >> 8) != original) {
        const bool written = config.write(pci::kCommandHigh, original);
        const auto restored = ReadCommand(config);
        probe.restoreFailed = !written || !restored || (*restored >> 8) != original;
    }

    if (!toggled || !after)
        return probe; // refused (lockdown) or the device went away: cannot tell
    if (*after == *found)
        probe.masking = IntxMasking::kAbsent;
    else if ((*after ^ *found) == pci::kCommandIntxDisable)
        probe.masking = IntxMasking::kPresent;
    // Anything else changed too: a fault of the device (the kernel calls it
    // a driver or hardware bug); left unknown.
    return probe;
}

std::optional<IntxProbe> ProbeIntxMasking(const std::string& configPath)
{
    const int fd = open(configPath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const ConfigSpace config{
        [fd](unsigned offset, std::uint8_t* bytes, unsigned count) {
            return pread(fd, bytes, count, offset) == static_cast<ssize_t>(count);
        },
        [fd](unsigned offset, std::uint8_t byte) { return pwrite(fd, &byte, 1, offset) == 1; },
    };
    const IntxProbe probe = ProbeIntxMasking(config);
    close(fd);
    return probe;
}

} // namespace lorvan
