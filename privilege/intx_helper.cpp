#include "intx_helper.h"

#include "intx_helper_protocol.h"
#include "pci_command.h"
#include "pci_regs.h"

#include <cerrno>
#include <climits>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace lorvan::run {
namespace {

using pci::kUioDriver;

// Read afresh at every request: the config file the helper holds stays
// open across an unbind, a rebind or a removal of its device.
bool BoundToUio(const std::string& sysfsRoot, const std::string& address)
{
    const std::string link = sysfsRoot + "/bus/pci/devices/" + address + "/driver";
    char target[PATH_MAX];
    const ssize_t n = readlink(link.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target)
        return false;
    const std::string_view path(target, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return path.substr(slash == std::string_view::npos ? 0 : slash + 1) == kUioDriver;
}

IntxAnswer Serve(std::string_view address, const std::vector<OpenConfig>& configs, const std::string& sysfsRoot)
{
    for (const OpenConfig& config : configs) {
        if (config.address != address)
            continue;
        if (!BoundToUio(sysfsRoot, config.address))
            return IntxAnswer::kNotBoundToUio;
        return ClearIntxDisable(config.fd) ? IntxAnswer::kCleared : IntxAnswer::kWriteFailed;
    }
    return IntxAnswer::kNotGranted;
}

// On a SOCK_SEQPACKET socket recv() gives 0 both for a zero-length message
// and for a peer that has closed (or shut down) its end; only the second
// sets RDHUP.
bool PeerHasEnded(int socket)
{
    pollfd end{socket, POLLRDHUP, 0};
    return poll(&end, 1, 0) == 1 && (end.revents & (POLLRDHUP | POLLHUP)) != 0;
}

} // namespace

void ServeIntxRequests(int socket, const std::vector<OpenConfig>& configs, const std::string& sysfsRoot)
{
    for (;;) {
        char request[kIntxRequestMax + 1];
        const ssize_t n = recv(socket, request, sizeof request, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n == 0 && PeerHasEnded(socket)))
            return; // the program has ended
        const std::size_t size = static_cast<std::size_t>(n);
        // Every request is answered, a malformed one too (refused, with
        // whatever id it carries), so that the program is never left waiting.
        char answer[kIntxAnswerBytes] = {};
        if (size >= kIntxIdBytes)
            PutIntxMessageId(answer, IntxMessageId(request));
        IntxAnswer outcome = IntxAnswer::kNotGranted;
        if (size > kIntxIdBytes && size <= kIntxRequestMax)
            outcome = Serve(std::string_view(request + kIntxIdBytes, size - kIntxIdBytes), configs, sysfsRoot);
        answer[kIntxIdBytes] = static_cast<char>(outcome);
        if (send(socket, answer, sizeof answer, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof answer))
            return;
    }
}

} // namespace lorvan::run
