#pragma once

// Kernel lockdown (switched on by Secure Boot on many distributions) refuses
// ioperm() and writes to a PCI device's configuration space, to root too:
// no port I/O, and no re-enabling of an interrupt line through sysfs. The
// kernel shows the mode in <sysfs>/kernel/security/lockdown as
// "none [integrity] confidentiality", the current one in brackets.

#include <string>

namespace lorvan {

// The bracketed word of the file's text, "none" if there is none.
std::string LockdownMode(const std::string& fileText);

// Whether this kernel is locked down (read once per process).
bool KernelLockedDown();

// One line for standard error: what is refused and what can be done.
std::string LockdownMessage();

} // namespace lorvan
