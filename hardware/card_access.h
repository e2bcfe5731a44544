#pragma once

// Whether this process can reach a card's ports at all, as a status for the
// card list and for waits that must acknowledge the card.

#include "card_table.h"

#include <cstdint>

namespace lorvan {

// 0; status::kKernelLockdown when the kernel refuses port I/O to everyone;
// status::kNoPortPermission when the process holds neither the card's ports
// from its start nor CAP_SYS_RAWIO.
std::uint32_t PortAccessStatus(const ServedCard& card);

} // namespace lorvan
