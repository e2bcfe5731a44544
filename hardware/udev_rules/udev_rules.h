#pragma once

// The udev rules that give the bench group its PCI cards: each device that
// a "pci" line of cards.conf matches, by the library's own parser and
// matching, is bound to uio_pci_generic (so that its interrupts reach user
// space as /dev/uioN) and its UIO node is made readable by the group.
//
// Rules name each device by its PCI address as well as by its ids, so a
// card added later with the same ids is not taken. A device that another
// driver holds (a network card, a disk controller) is refused unless the
// operator forces that address; a device already on uio_pci_generic is
// never unbound, so re-triggering udev leaves running waits alone. Only
// validated hex ids, addresses and the plain group name reach the rules.

#include "cards_conf.h"
#include "pci_regs.h"
#include "pci_sysfs.h"

#include <string>
#include <vector>

namespace lorvan::udev {

using pci::kUioDriver;

struct Rules {
    std::string text;                  // the rules file
    std::vector<std::string> messages; // one line each: skipped lines, refused devices
    bool complete = true;              // false if anything was skipped or refused
};

// A name groupadd accepts without complaint: [a-z_][a-z0-9_-]*, at most 32.
bool PlainGroupName(const std::string& group);

// A PCI address as sysfs names devices: DDDD:BB:SS.F, lower-case hex.
bool PciAddress(const std::string& address);

Rules WriteRules(const CardsConf& conf, const std::vector<PciDevice>& devices, const std::string& group,
                 const std::vector<std::string>& forced);

} // namespace lorvan::udev
