/*
 * Turns two checks into one status; lockdown goes first, so it is reported whatever MayUsePorts
 * would answer.
 */
#include "card_access.h"

#include "kernel_lockdown.h"
#include "lorvan_status.h"
#include "port_grants.h"

namespace lorvan {

std::uint32_t PortAccessStatus(const ServedCard& card)
{
    if (KernelLockedDown())
        return status::kKernelLockdown;
    return MayUsePorts(card.base, card.portCount) ? status::kOk : status::kNoPortPermission;
}

} // namespace lorvan
