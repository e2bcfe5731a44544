#include "intx_helper.h"

#include "intx_reenable.h"

#include <cerrno>
#include <string_view>
#include <sys/socket.h>

namespace lorvan::run {
namespace {

IntxAnswer Serve(std::string_view address, const std::vector<OpenConfig>& configs)
{
    for (const OpenConfig& config : configs)
        if (config.address == address)
            return ClearIntxDisable(config.fd) ? IntxAnswer::kCleared : IntxAnswer::kWriteFailed;
    return IntxAnswer::kNotGranted;
}

} // namespace

void ServeIntxRequests(int socket, const std::vector<OpenConfig>& configs)
{
    for (;;) {
        char request[kIntxRequestMax + 1];
        const ssize_t n = recv(socket, request, sizeof request, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the program has ended
        const std::size_t size = static_cast<std::size_t>(n);
        // Every request is answered, a malformed one too (refused, with
        // whatever id it carries), so that the program is never left waiting.
        char answer[kIntxAnswerBytes] = {};
        if (size >= kIntxIdBytes)
            PutIntxMessageId(answer, IntxMessageId(request));
        IntxAnswer outcome = IntxAnswer::kNotGranted;
        if (size > kIntxIdBytes && size <= kIntxRequestMax)
            outcome = Serve(std::string_view(request + kIntxIdBytes, size - kIntxIdBytes), configs);
        answer[kIntxIdBytes] = static_cast<char>(outcome);
        if (send(socket, answer, sizeof answer, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof answer))
            return;
    }
}

} // namespace lorvan::run
