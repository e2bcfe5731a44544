#include "intx_helper.h"

#include "intx_helper_protocol.h"
#include "pci_command.h"

#include <cerrno>
#include <string_view>
#include <sys/socket.h>

namespace lorvan::run {

void ServeIntxRequests(int socket, const std::vector<OpenConfig>& configs)
{
    for (;;) {
        char request[kPciAddressMax + 1];
        const ssize_t n = recv(socket, request, sizeof request, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the program has ended
        const std::string_view address(request, static_cast<std::size_t>(n));
        char answer = 0;
        for (const OpenConfig& config : configs)
            if (config.address == address) {
                answer = ClearIntxDisable(config.fd) ? 1 : 0;
                break;
            }
        if (send(socket, &answer, 1, MSG_NOSIGNAL) != 1)
            return;
    }
}

} // namespace lorvan::run
