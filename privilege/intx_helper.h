#pragma once

// lorvan-run's helper: a process without capabilities that holds the
// configured cards' PCI config files open for writing and does one thing
// with them, on request over a socket: clear INTX_DISABLE (pci_command.h).
// A request names a device by its PCI address; an address that is not one
// of its cards is refused. It ends when the program closes its end.

#include "grant_plan.h"

#include <vector>

namespace lorvan::run {

struct OpenConfig {
    std::string address;
    int fd = -1;
};

// Serves requests on socket until its peer is gone.
void ServeIntxRequests(int socket, const std::vector<OpenConfig>& configs);

} // namespace lorvan::run
