#pragma once

// Ports that are not the bench's to hand out, whatever cards.conf says: the
// PC's own fixed ports, and those that world-readable sysfs shows as some
// device's. lorvan-run refuses a card whose ports overlap any of them.
// /proc/ioports would say more, but without CAP_SYS_ADMIN its addresses
// read as 0000-0000; root's lorvan-udev-rules --check (ioports_check.h)
// records what it shows for lorvan-run (held_record.h).
//
// Read at each start of lorvan-run, not at boot: a driver bound since boot
// counts from the next start on. A program already running keeps its
// grant, since the kernel cannot take back part of an ioperm().

#include "port_ranges.h"

#include <string>
#include <string_view>
#include <vector>

namespace lorvan {

struct HeldRange {
    PortRange ports;
    std::string holder; // "the RTC and CMOS", "the PNP device 00:03 (PNP0501, driver serial)", ...
};

// The ports every PC decodes for its own chips, whether or not firmware
// lists them: everything below 100h (DMA, PIC, PIT, keyboard controller,
// NMI status, RTC and CMOS, POST code, A20 and reset, FPU), the legacy IDE,
// floppy and VGA ports, the ELCR and PCI configuration access with its
// reset register at 0CF9h.
const std::vector<HeldRange>& FixedLegacyRanges();

// The port ranges of a PNP device's "resources" file ("io 0x3f8-0x3ff");
// disabled ones and bridge windows ("io 0x0-0xcf7 window") are left out.
std::vector<PortRange> PnpIoRanges(std::string_view resources);

// What sysfs under sysfsRoot shows as held, besides PCI devices (their
// drivers are in grant_plan.h): every PNP device's port ranges (firmware
// lists the device, bound to a driver or not yet) and the ports of every
// serial line the kernel registered with a UART found (class/tty/ttyS*:
// port, with a non-zero type).
std::vector<HeldRange> SysfsHeldRanges(const std::string& sysfsRoot);

// The first held range that overlaps range; null if none does.
const HeldRange* FirstOverlap(const std::vector<HeldRange>& held, const PortRange& range);

} // namespace lorvan
