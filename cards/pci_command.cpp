/*
 * Reads one byte of a PCI configuration space and writes it back only if its INTX_DISABLE bit is
 * set, changing that bit and keeping the others.
 */
#include "pci_command.h"

#include <cstdint>
#include <unistd.h>

namespace lorvan {
namespace {

constexpr off_t kCommandHigh = 5;
constexpr std::uint8_t kIntxDisable = 0x04;

} // namespace

bool ClearIntxDisable(int configFd)
{
    std::uint8_t command = 0;
    if (pread(configFd, &command, 1, kCommandHigh) != 1)
        return false;
    if (!(command & kIntxDisable))
        return true;
    command = static_cast<std::uint8_t>(command & ~kIntxDisable);
    return pwrite(configFd, &command, 1, kCommandHigh) == 1;
}

} // namespace lorvan
