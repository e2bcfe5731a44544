/*
 * Reads the one command byte that holds INTX_DISABLE and writes it back with that bit cleared,
 * skipping the write if it already is.
 */
#include "pci_command.h"

#include "pci_regs.h"

#include <cstdint>
#include <unistd.h>

namespace lorvan {

bool ClearIntxDisable(int configFd)
{
    std::uint8_t command = 0;
    if (pread(configFd, &command, 1, pci::kCommandHigh) != 1)
        return false;
    if (!(command & pci::kCommandHighIntxDisable))
        return true;
    command = static_cast<std::uint8_t>(command & ~pci::kCommandHighIntxDisable);
    return pwrite(configFd, &command, 1, pci::kCommandHigh) == 1;
}

} // namespace lorvan
