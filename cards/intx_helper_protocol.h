#pragma once

// lorvan-run's interrupt helper and the library in the program it starts
// talk over a socket whose descriptor LORVAN_INTX_HELPER names; a request
// is a device's PCI address.

namespace lorvan {

inline constexpr const char* kIntxHelperVariable = "LORVAN_INTX_HELPER";
inline constexpr unsigned kPciAddressMax = 32; // a request: the device's address, 0000:00:03.0

} // namespace lorvan
