#pragma once

// The I/O ports this process was started with. lorvan-run asks ioperm() for
// the configured cards' ports and then executes the program without any
// capability; the kernel keeps the grant across execve() and hands it to
// every thread started afterwards, so those ports need no system call. The
// launcher names them in LORVAN_PORT_GRANTS ("300:20,C000:100": hex first
// port and count) so that the library treats them as held.
//
// The variable is only a claim about this process's own grant: one that
// names ports the kernel never granted makes the port instruction fault in
// the process that made the claim, and nowhere else. A process holding
// CAP_SYS_RAWIO asks the kernel itself and ignores the variable.

#include "port_ranges.h"

#include <cstdint>
#include <vector>

namespace lorvan {

// The ranges this process was started with, read once.
const std::vector<PortRange>& InheritedPortRanges();

inline bool InheritedPortsCover(std::uint32_t first, std::uint32_t count)
{
    return RangesCover(InheritedPortRanges(), first, count);
}

} // namespace lorvan
