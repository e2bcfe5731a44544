#pragma once

// lorvan-run's helper: a process without capabilities that holds the
// configured cards' PCI config files open for writing and does one thing
// with them, on request over a socket: clear INTX_DISABLE (pci_command.h,
// intx_helper_protocol.h). A request names a device by its PCI address; an
// address that is not one of its cards is refused. Before every write the
// device at that address must still be bound to uio_pci_generic: once
// rebound to another driver (or none), the card's line is that driver's
// business and the request is refused, as IntxAnswer::kNotBoundToUio.
// Every message is answered, a malformed or empty one as refused. It ends
// when the program closes or shuts down its end.

#include "grant_plan.h"

#include <string>
#include <vector>

namespace lorvan::run {

struct OpenConfig {
    std::string address;
    int fd = -1;
};

// Serves requests on socket until its peer is gone; the devices' drivers
// are read under sysfsRoot (a test's tree, else /sys).
void ServeIntxRequests(int socket, const std::vector<OpenConfig>& configs, const std::string& sysfsRoot = "/sys");

} // namespace lorvan::run
