#include "inherited_grants.h"

#include "port_grants.h"

#include <cstdlib>

namespace lorvan {
const std::vector<PortRange>& InheritedPortRanges()
{
    // Never destroyed: threads may still read it while the process exits.
    static const auto* const ranges = new std::vector<PortRange>([] {
        // secure_getenv: a program started with raised privileges takes no
        // claims from its caller; it may ask the kernel itself anyway.
        const char* text = secure_getenv(kPortGrantsVariable);
        if (!text || HasRawIoCapability())
            return std::vector<PortRange>{};
        return ParsePortRanges(text).value_or(std::vector<PortRange>{});
    }());
    return *ranges;
}

} // namespace lorvan
