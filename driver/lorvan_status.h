#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The statuses that libLORVAN's queries and waits return: each one's number,
// name, what it means and what to do about it, written only here. The program
// shows them as unsigned decimal numbers ("WaitForIRQ got 5"); the status
// tables of docs/linux-cards.md and lorvan-cards.conf(5) are held to this one
// (tests/docs/doc_statuses_test.cpp). The stand-in returns only 1 and 2, with the same
// meaning. Plain const char* throughout, so that any C or C++ caller (a
// language binding too) can read the table as it is.
namespace lorvan::status {

inline constexpr std::uint32_t kOk = 0;
inline constexpr std::uint32_t kNoSuchCard = 1;
inline constexpr std::uint32_t kBadArgument = 2;
inline constexpr std::uint32_t kNoPortPermission = 3;
inline constexpr std::uint32_t kNoIoBar = 4;
inline constexpr std::uint32_t kNoInterrupt = 5;
inline constexpr std::uint32_t kDeviceGone = 6;
inline constexpr std::uint32_t kNoUioPermission = 7;
inline constexpr std::uint32_t kNotBoundToUio = 8;
inline constexpr std::uint32_t kNoMatch = 9;
inline constexpr std::uint32_t kBadConfigLine = 10;
inline constexpr std::uint32_t kDriverRefused = 11;
inline constexpr std::uint32_t kKernelLockdown = 12;
inline constexpr std::uint32_t kNoUioNode = 13;
inline constexpr std::uint32_t kCardBusy = 14;
inline constexpr std::uint32_t kStillAsserting = 15;
inline constexpr std::uint32_t kLineNotReenabled = 16;

struct Status {
    std::uint32_t number;
    const char* name; // an identifier: the constant's name without its k
    const char* text; // what it means, one sentence without its full stop
    const char* hint; // what to do about it, the same
};

inline constexpr std::array<Status, 16> kStatuses{{
    {kNoSuchCard, "NoSuchCard",
     "no such card (card number outside 0..count-1)",
     "use a card number from the card list"},
    {kBadArgument, "BadArgument",
     "bad argument (null pointer, byte count not supported)",
     "a fault of the calling program: report it"},
    {kNoPortPermission, "NoPortPermission",
     "no permission for port I/O (ports neither granted by lorvan-run nor open to the program "
     "through CAP_SYS_RAWIO)",
     "start the program through lorvan-run (the packages' cardbench and cardbench-cli do) as a "
     "member of the group, logged in again since adduser; read lorvan-run's line on standard "
     "error (a file it does not trust grants nothing); a card whose ports moved in a rescan "
     "needs a restart"},
    {kNoIoBar, "NoIoBar",
     "no I/O BAR (the device has no I/O-port BAR, or the configured BAR is not one)",
     "check bar= against the device's I/O ports (lspci -v); a device without I/O ports cannot "
     "be driven"},
    {kNoInterrupt, "NoInterrupt",
     "no interrupt available (ISA card, or a PCI device without an interrupt line)",
     "port I/O works; this library cannot wait for this card"},
    {kDeviceGone, "DeviceGone",
     "device gone (the device left sysfs, or its UIO node failed)",
     "bring the device back (a rescan, a rebind to uio_pci_generic): the next wait serves it, "
     "no restart needed"},
    {kNoUioPermission, "NoUioPermission",
     "no permission on the card's /dev/uioN or its sysfs config file",
     "install the udev rules (lorvan-udev-rules) and re-trigger udev; check the user's group at "
     "their next login (id)"},
    {kNotBoundToUio, "NotBoundToUio",
     "card not bound to uio_pci_generic (another driver holds it, or none does and nothing "
     "shows that uio_pci_generic refused it)",
     "install the udev rules and re-trigger udev; a device another driver holds needs "
     "lorvan-udev-rules --force ADDRESS"},
    {kNoMatch, "NoMatch",
     "configuration entry matches no device",
     "check the ids against lspci -nn -D (and subsystem=), and that the card is in the machine"},
    {kBadConfigLine, "BadConfigLine",
     "configuration line does not parse",
     "fix the line named on standard error"},
    {kDriverRefused, "DriverRefused",
     "uio_pci_generic cannot take the device: named in its driver_override but not bound (most "
     "likely its interrupt line has no PCI 2.3 INTx masking), or bound to no driver and found "
     "without PCI 2.3 INTx masking, whatever way it was offered",
     "use the card for port I/O only, bound to no driver; its interrupts need another way (a "
     "kernel driver for the card, or vfio-pci)"},
    {kKernelLockdown, "KernelLockdown",
     "the kernel is locked down (Secure Boot): it refuses port I/O and PCI configuration "
     "writes, to root too",
     "only a kernel without lockdown allows port I/O"},
    {kNoUioNode, "NoUioNode",
     "the card is bound to uio_pci_generic but its /dev/uioN is missing",
     "have udev make the node: check that udev runs, then re-trigger it"},
    {kCardBusy, "CardBusy",
     "card busy: another program is waiting on the card",
     "let that wait end, or end that program, and wait again"},
    {kStillAsserting, "StillAsserting",
     "the card still asserts its interrupt after the acknowledgement: its line stays masked "
     "until it drops it",
     "fix the card's ack= so that it stops the interrupt, or acknowledge the card with a port "
     "command first"},
    {kLineNotReenabled, "LineNotReenabled",
     "the card's interrupt line cannot be re-enabled: its config file refused the write, or "
     "lorvan-run's helper has ended or refused (the device is no longer bound to "
     "uio_pci_generic); the line stays masked and the wait returns at once",
     "read the cause on standard error: if the helper ended or refused, bind the device to "
     "uio_pci_generic again and restart the program through lorvan-run; if the config write "
     "was refused, check the udev rules as for status 7"},
}};

// Status N sits at kStatuses[N - 1]: a number left out or put out of order
// fails the build here.
inline constexpr bool NumberedInOrder()
{
    for (std::size_t i = 0; i < kStatuses.size(); ++i)
        if (kStatuses[i].number != i + 1)
            return false;
    return true;
}
static_assert(NumberedInOrder(), "kStatuses must hold statuses 1..N in order");

// The entry of a status, or nullptr for kOk and for a number the library
// never returns.
inline constexpr const Status* Find(std::uint32_t number)
{
    if (number == 0 || number > kStatuses.size())
        return nullptr;
    return &kStatuses[number - 1];
}

} // namespace lorvan::status
