#pragma once

// The I/O port ranges lorvan-run has granted a program, as it names them in
// LORVAN_PORT_GRANTS ("300:20,C000:100": hex first port and count) for the
// library in that program (inherited_grants.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorvan {

inline constexpr std::uint32_t kPortSpace = 0x10000; // x86 I/O space: ports 0-FFFF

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

} // namespace lorvan
