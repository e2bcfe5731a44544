/*
 * Checks lockdown before port permission, so a locked-down kernel is reported even when the ports
 * are granted.
 */
#include "card_access.h"

#include "kernel_lockdown.h"
#include "port_grants.h"
#include "status.h"

namespace lorvan {

std::uint32_t PortAccessStatus(const Card& card)
{
    if (KernelLockedDown())
        return status::kKernelLockdown;
    return MayUsePorts(card.base, card.portCount) ? status::kOk : status::kNoPortPermission;
}

} // namespace lorvan
