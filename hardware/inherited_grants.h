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

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorvan {

struct PortRange {
    std::uint32_t first = 0, count = 0;

    bool operator==(const PortRange&) const = default;
};

inline constexpr const char* kPortGrantsVariable = "LORVAN_PORT_GRANTS";

// "300:20,C000:100"; empty for no ranges.
std::string FormatPortRanges(const std::vector<PortRange>& ranges);

// The ranges of such a text; nothing if any part is malformed or leaves the
// I/O space (then no port is taken as held).
std::optional<std::vector<PortRange>> ParsePortRanges(std::string_view text);

// Whether count ports from first lie wholly inside one of the ranges.
bool RangesCover(const std::vector<PortRange>& ranges, std::uint32_t first, std::uint32_t count);

// The ranges this process was started with, read once.
const std::vector<PortRange>& InheritedPortRanges();

inline bool InheritedPortsCover(std::uint32_t first, std::uint32_t count)
{
    return RangesCover(InheritedPortRanges(), first, count);
}

} // namespace lorvan
