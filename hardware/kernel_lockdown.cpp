/*
 * Reads the kernel's lockdown mode from sysfs once per process and answers from that stored word.
 * The parser works on text alone, and the operator's message quotes the same stored mode.
 */
#include "kernel_lockdown.h"

#include "card_table.h"

#include <fstream>
#include <iterator>

namespace lorvan {
namespace {

std::string CurrentMode()
{
    std::ifstream file(Cards().sysfsRoot + "/kernel/security/lockdown");
    // A file that cannot be opened gives an empty text, which LockdownMode turns into "none".
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return LockdownMode(text);
}

const std::string& Mode()
{
    // Lockdown can be raised at run time but never lowered: read once.
    static const auto* const mode = new std::string(CurrentMode());
    return *mode;
}

} // namespace

std::string LockdownMode(const std::string& fileText)
{
    const auto open = fileText.find('[');
    const auto close = fileText.find(']', open);
    if (open == std::string::npos || close == std::string::npos)
        return "none";
    // "none [integrity] confidentiality" has its brackets at 5 and 15, so 9 characters are taken
    // from 6: "integrity".
    return fileText.substr(open + 1, close - open - 1);
}

bool KernelLockedDown()
{
    return Mode() != "none";
}

std::string LockdownMessage()
{
    return "lorvan: the kernel is locked down (lockdown=" + Mode() +
           ", usually because of Secure Boot): it refuses port I/O and PCI configuration writes even to "
           "root, so reads give all ones, writes are dropped and interrupts cannot be waited for; turn "
           "Secure Boot off in the firmware, or boot with lockdown=none where the kernel allows it";
}

} // namespace lorvan
