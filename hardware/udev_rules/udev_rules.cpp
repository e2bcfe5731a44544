/*
 * Turns the cards that MatchCards pairs with present devices into the text of a udev rules file.
 * Each card passes a series of checks in WriteRules; the first that fails adds a message, clears
 * complete and skips that card alone, so the others still get their rules. The small helpers
 * format ids and check the strings that end up inside quoted rule values. The group is written as
 * given, so a caller has to put it through PlainGroupName first.
 */
#include "udev_rules.h"

#include "card_match.h"
#include "lorvan_status.h"
#include "pci_regs.h"

#include <algorithm>
#include <cstdio>

namespace lorvan::udev {
namespace {


// Upper case is refused because udev compares names as text and sysfs writes addresses in lower
// case.
bool LowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

std::string SysfsId(std::uint16_t id)
{
    // Six characters and the terminator fit. Zero padding matters, as ATTR{vendor} is compared as
    // text: id 0x1af becomes "0x01af", the way sysfs shows it.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(id));
    return text;
}

std::string Hex4(std::uint16_t id)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(id));
    return text;
}

std::string LineName(int line) { return "cards.conf line " + std::to_string(line); }

} // namespace

bool PlainGroupName(const std::string& group)
{
    // The empty test comes first so that group[0] exists. A leading digit or hyphen fails here,
    // though both are accepted later in the name.
    if (group.empty() || group.size() > 32 || !((group[0] >= 'a' && group[0] <= 'z') || group[0] == '_'))
        return false;
    return std::all_of(group.begin(), group.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

bool PciAddress(const std::string& address)
{
    // DDDD:BB:SS.F
    if (address.size() != 12 || address[4] != ':' || address[7] != ':' || address[10] != '.')
        return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (!LowerHex(address[i]))
            return false;
    // A PCI function number has three bits: "0000:03:00.7" passes, "0000:03:00.8" does not.
    return address[11] >= '0' && address[11] <= '7';
}

Rules WriteRules(const CardsConf& conf, const std::vector<PciDevice>& devices, const std::string& group,
                 const std::vector<std::string>& forced)
{
    Rules rules;
    rules.messages = conf.messages; // the library's own words for the lines it skips
    // A line the parser skipped already makes the result incomplete, even if every matched card
    // gets its rules.
    rules.complete = conf.messages.empty();
    auto refuse = [&](const std::string& message) {
        rules.messages.push_back("lorvan-udev-rules: " + message);
        rules.complete = false;
    };

    rules.text = "# Written by lorvan-udev-rules for the group " + group +
                 ": binds the cards of /etc/lorvan/cards.conf\n"
                 "# to uio_pci_generic and lets the group read their UIO nodes.\n";
    for (const Card& card : MatchCards(conf.entries, devices)) {
        if (!card.pci || card.entryStatus == status::kBadConfigLine)
            continue; // ISA cards need no rule; bad lines are named above
        const std::string where = LineName(card.entry.line);
        const std::string ids = Hex4(card.entry.vendor) + ":" + Hex4(card.entry.device);
        if (card.entryStatus == status::kNoMatch) {
            refuse(where + ": pci " + ids + " matches no device here; no rule");
            continue;
        }
        const std::string& address = card.device.address;
        // Checked before the address is put into any rule or message; the refusal therefore names
        // only the line.
        if (!PciAddress(address)) {
            refuse(where + ": a device address that is not DDDD:BB:SS.F; no rule");
            continue;
        }
        if (card.portCount == 0) {
            refuse(where + ": " + address + " has no I/O-port BAR the library can use; not bound");
            continue;
        }
        const std::string& driver = card.device.driver;
        // No driver, or uio_pci_generic itself, does not count as held. A device on "e1000e" does,
        // and needs its exact address in forced.
        const bool held = !driver.empty() && driver != kUioDriver;
        const bool force = std::find(forced.begin(), forced.end(), address) != forced.end();
        if (held && !force) {
            refuse(where + ": " + address + " is held by the driver " + driver +
                   "; not bound (to take it from that driver: --force " + address + ")");
            continue;
        }

        // All these keys must match, so a different card later put in the same slot is left alone.
        std::string match = "SUBSYSTEM==\"pci\", KERNEL==\"" + address + "\", ATTR{vendor}==\"" +
                            SysfsId(card.entry.vendor) + "\", ATTR{device}==\"" + SysfsId(card.entry.device) + "\"";
        if (card.entry.matchSubsystem)
            match += ", ATTR{subsystem_vendor}==\"" + SysfsId(card.entry.subsystemVendor) +
                     "\", ATTR{subsystem_device}==\"" + SysfsId(card.entry.subsystemDevice) + "\"";
        const std::string add = "ACTION==\"add\", " + match;
        rules.text += "\n# " + where + ": pci " + ids + " at " + address + (force ? ", taken from its driver" : "") + "\n";
        // udev writes the attribute while it processes the rules and starts RUN programs
        // afterwards, so the override is in place before the probe below.
        rules.text += add + ", ATTR{driver_override}=\"uio_pci_generic\"\n";
        // Probe only a device with no driver: one already on uio_pci_generic
        // is left as it is, and its waits keep running.
        rules.text += add + ", DRIVER==\"\", RUN+=\"/sbin/modprobe uio_pci_generic\", "
                            "RUN+=\"/bin/sh -c 'echo %k > /sys/bus/pci/drivers_probe'\"\n";
        // Written even if no driver holds the device now, since DRIVER is tested when the event
        // comes. The unbind goes first because a bound device is not probed again.
        if (force)
            rules.text += add + ", DRIVER!=\"\", DRIVER!=\"uio_pci_generic\", RUN+=\"/sbin/modprobe uio_pci_generic\", "
                                "RUN+=\"/bin/sh -c 'echo %k > /sys%p/driver/unbind; echo %k > /sys/bus/pci/drivers_probe'\"\n";
        // KERNELS also searches parent devices, which is how the UIO node is tied to its PCI
        // address. Read permission is enough to wait with read().
        rules.text += "SUBSYSTEM==\"uio\", KERNELS==\"" + address + "\", GROUP=\"" + group + "\", MODE=\"0640\"\n";
    }
    return rules;
}

} // namespace lorvan::udev
