#pragma once

// Re-enabling a PCI card's interrupt line: clearing INTX_DISABLE, bit 2 of
// the byte at offset 5 of its configuration space (the upper half of the
// command register), which the kernel sets at each interrupt. Done by the
// library through a config file it may write, or by lorvan-run's helper.

namespace lorvan {

// Clears INTX_DISABLE through an open config file; true once it is clear.
bool ClearIntxDisable(int configFd);

} // namespace lorvan
