#pragma once

// /etc/lorvan/held-ports: root's record of the port ranges that /proc/ioports
// showed held when lorvan-udev-rules --check ran (ioports_check.h), for
// lorvan-run, which cannot read those addresses itself. Every held range is
// recorded, not a verdict per line of cards.conf, so the record stays true
// when cards.conf changes; it grows stale only when a driver claims ports
// after the check.
//
//   # lorvan-udev-rules --check: the ports /proc/ioports showed held
//   0510-051b QEMU0002:00
//   0600-0603 ACPI PM1a_EVT_BLK
//
// lorvan-run parses it with privilege, so the parser is total and bounded:
// the first line must be that header, every other line "FIRST-LAST NAME"
// (hex, FIRST <= LAST <= FFFF, a name of 1 to kMaxHolderName printable ASCII
// characters), or the whole record is refused.

#include "held_ports.h"

#include <string>
#include <string_view>
#include <vector>

namespace lorvan {

inline constexpr const char* kHeldRecordName = "held-ports"; // beside cards.conf
inline constexpr const char* kHeldRecordHeader = "# lorvan-udev-rules --check: the ports /proc/ioports showed held";
inline constexpr std::size_t kMaxHolderName = 64;

// The record's text; a name that is not printable ASCII has those bytes
// replaced by '?', and is cut to kMaxHolderName.
std::string FormatHeldRecord(const std::vector<HeldRange>& held);

struct HeldRecord {
    std::vector<HeldRange> held; // holder: the name as /proc/ioports gave it
    std::string error;           // empty, or why the record is refused: "line 3 is not FIRST-LAST NAME"
};

HeldRecord ParseHeldRecord(std::string_view text);

} // namespace lorvan
