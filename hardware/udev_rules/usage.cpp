/*
 * Supplies the help and version texts as string literals. They last as long as the program, so a
 * caller may keep the pointers and must not free them. Both end in a newline and can be printed as
 * they are.
 */
#include "usage.h"

namespace lorvan::udev {

// The name pattern, the node's mode and the driver named here are written out by hand. They have
// to be changed together with PlainGroupName and WriteRules, since nothing ties them to that code.
const char* UsageText()
{
    // In a raw string, line breaks and backslashes are kept literally. The text starts right after
    // the parenthesis to avoid a blank first line, and must not contain a closing parenthesis
    // directly followed by a double quote, which would end it.
    return R"(Usage: lorvan-udev-rules [-g GROUP] [-c CARDS_CONF] [--force DDDD:BB:SS.F]...
       lorvan-udev-rules --check [-c CARDS_CONF]
Write on standard output the udev rules for the PCI cards of cards.conf, as
the devices are present now. Each device that a pci line matches is named by
its PCI address and ids, gets uio_pci_generic as its driver_override, is
probed only while no driver holds it, and its UIO node becomes root:GROUP,
mode 0640. A device that another driver holds is refused, naming the
driver, unless --force names it; a device already on uio_pci_generic is
never unbound. Lines that the library rejects get no rule and its message.

With --check, as root: record every range that /proc/ioports shows held by
the kernel or a driver (bus windows, PCI BARs no driver requested and
uio_pci_generic's aside) in held-ports beside cards.conf, which lorvan-run
holds isa lines to (without it, it grants none), and name each card of
cards.conf on those ranges, one line each, instead of writing rules. Run it
again after changing cards.conf, adding hardware or loading a driver.

  lorvan-udev-rules -g lorvan | sudo tee /etc/udev/rules.d/60-lorvan.rules
  sudo udevadm control --reload && sudo udevadm trigger --subsystem-match=pci --action=add

Options:
  -g GROUP              the group that may wait for the cards' interrupts
                        (default lorvan; a plain name: [a-z_][a-z0-9_-]*)
  -c CARDS_CONF         the cards file to read (default /etc/lorvan/cards.conf)
  --force DDDD:BB:SS.F  take this device (as lspci -D shows it) from the
                        driver that holds it; repeatable
  --check               record the ports the kernel holds for lorvan-run,
                        name the cards on them (root)
  -h, --help            show this help and exit
  --version             show the version and exit

Exit status: 0 when every card got its rules; 1 when something was skipped
or refused (each named on standard error); 2 on a usage error. With
--check: 0 when no card overlaps a held entry, 1 when one does (or there is
no card), 2 when /proc/ioports shows no addresses (not root) or the record
cannot be written.
)";
}

const char* VersionText()
{
    // Adjacent literals are joined at compile time, so CARDBENCH_VERSION has to expand to a quoted
    // string; a bare number would not compile.
    return "lorvan-udev-rules " CARDBENCH_VERSION "\n";
}

} // namespace lorvan::udev
