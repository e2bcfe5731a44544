#pragma once

// lorvan-udev-rules --check: root's view of which configured cards sit on
// ports that the kernel or a driver holds, from /proc/ioports, which shows
// its addresses only to CAP_SYS_ADMIN. lorvan-run cannot read it, and
// refuses only what the PC fixes and world-readable sysfs shows
// (held_ports.h); this names the rest, such as ACPI's power-management
// ports or a driver's request_region() with no device in sysfs.

#include "card_match.h"
#include "held_ports.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorvan::udev {

// The entries of /proc/ioports that something holds: all but the PCI bus
// windows ("PCI Bus 0000:00"), the PCI BARs that no driver has requested
// (named by the device's address alone) and any region uio_pci_generic
// requested (the bench's own cards). Nothing if the addresses are hidden
// (every entry 0000-0000: a reader without CAP_SYS_ADMIN).
std::optional<std::vector<HeldRange>> HeldIoports(std::string_view procIoports);

// One line per card whose ports overlap a held entry, naming its line in
// the file, the card and every entry it overlaps:
// "cards.conf line 4: card 3 (3F8h-3FFh) overlaps 3F8h-3FFh serial".
std::vector<std::string> CheckCards(const std::vector<Card>& cards, const std::vector<HeldRange>& held,
                                    const std::string& confPath);

} // namespace lorvan::udev
