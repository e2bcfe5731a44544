/*
 * Takes over a socket inherited through the environment when the library loads, then uses it to
 * have a device's INTX_DISABLE cleared by another process. The load step stores the socket and the
 * process id only after every check on the descriptor has passed; later calls read both without a
 * lock, as nothing changes them again. Requests are numbered and serialised by one function, while
 * the exchange itself touches no shared state and works on whatever socket it is given. After one
 * mismatched answer, later requests return before touching the socket.
 */
#include "intx_helper_client.h"

#include "intx_helper_protocol.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lorvan {
namespace {

// Written once by the load-time constructor, before any call can read them.
int helperSocket = -1;
pid_t helperProcess = 0; // the process that took it

std::mutex helperLock;               // one request and its answer at a time
std::uint32_t lastRequest = 0;       // guarded by helperLock
std::atomic<bool> outOfTurn{false};  // an answer came out of turn: not used again

} // namespace

std::string IntxHelperSocketRefusal(const std::string& value, int& fd)
{
    // Stays -1 on each refusal; only the last step sets it, together with the empty result.
    fd = -1;
    int number = -1;
    const char* end = value.data() + value.size();
    // The whole value must be a number: "7x" stops at the x, so at != end, and an empty or
    // overflowing value sets error. "-1" parses, hence the sign test.
    if (auto [at, error] = std::from_chars(value.data(), end, number); error != std::errc() || at != end || number < 0)
        return "not a descriptor number";
    const std::string named = "descriptor " + std::to_string(number);
    if (fcntl(number, F_GETFD) < 0)
        return named + " is not open";
    struct stat st {};
    if (fstat(number, &st) != 0 || !S_ISSOCK(st.st_mode))
        return named + " is not a socket";
    int domain = 0, type = 0;
    socklen_t length = sizeof domain;
    if (getsockopt(number, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0 || domain != AF_UNIX)
        return named + " is not a local socket";
    // getsockopt overwrites length with the size it returned, so it is set again before each call.
    length = sizeof type;
    if (getsockopt(number, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_SEQPACKET)
        return named + (type == SOCK_STREAM ? " is a stream socket" : " is not a SOCK_SEQPACKET socket");
    ucred peer{};
    length = sizeof peer;
    // An unconnected local socket reports pid 0 without an error, so success alone does not show a
    // peer.
    if (getsockopt(number, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.pid == 0)
        return named + " is not connected";
    if (peer.uid != getuid())
        return named + "'s peer runs as uid " + std::to_string(peer.uid) + ", not as this program's uid " +
               std::to_string(getuid());
    fd = number;
    return {};
}

void TakeIntxHelperSocket()
{
    const char* named = std::getenv(kIntxHelperVariable);
    if (!named)
        return;
    // Copied because unsetenv may invalidate the pointer from getenv.
    const std::string value = named;
    // A program with raised privileges takes no descriptor on the word of
    // its environment (the value is still removed).
    const bool trusted = secure_getenv(kIntxHelperVariable) != nullptr;
    unsetenv(kIntxHelperVariable);
    if (!trusted)
        return;
    int fd = -1;
    if (const std::string why = IntxHelperSocketRefusal(value, fd); !why.empty()) {
        std::fprintf(stderr,
                     "lorvan: %s=%s ignored (%s): waits re-enable interrupt lines only where the program may "
                     "write the card's config file itself\n",
                     kIntxHelperVariable, value.c_str(), why.c_str());
        return;
    }
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    helperSocket = fd;
    helperProcess = getpid();
}

bool HaveIntxHelper()
{
    return helperSocket >= 0 && helperProcess == getpid();
}

HelperOutcome ExchangeIntxRequest(int socket, std::uint32_t id, const std::string& address)
{
    if (address.empty() || address.size() > kPciAddressMax)
        return HelperOutcome::kNotGranted;
    char request[kIntxRequestMax];
    PutIntxMessageId(request, id);
    // No terminator is sent; the message's length marks the end. "0000:03:00.0" adds 12 bytes to
    // the id.
    address.copy(request + kIntxIdBytes, address.size());
    const std::size_t size = kIntxIdBytes + address.size();
    // With MSG_NOSIGNAL a closed peer makes send fail instead of raising SIGPIPE, which would by
    // default end the program.
    if (send(socket, request, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size))
        return HelperOutcome::kGone;
    // One spare byte makes an overlong answer visible: recv would otherwise cut it to the expected
    // size.
    char answer[kIntxAnswerBytes + 1];
    ssize_t n;
    // The request is already out, so an interrupted wait resumes; leaving would let its answer
    // meet the next request.
    while ((n = recv(socket, answer, sizeof answer, 0)) < 0 && errno == EINTR) {
    }
    if (n <= 0)
        return HelperOutcome::kGone;
    if (n != static_cast<ssize_t>(kIntxAnswerBytes) || IntxMessageId(answer) != id)
        return HelperOutcome::kOutOfTurn;
    switch (static_cast<IntxAnswer>(answer[kIntxIdBytes])) {
    case IntxAnswer::kCleared: return HelperOutcome::kCleared;
    case IntxAnswer::kNotGranted: return HelperOutcome::kNotGranted;
    case IntxAnswer::kWriteFailed: return HelperOutcome::kWriteFailed;
    case IntxAnswer::kNotBoundToUio: return HelperOutcome::kNotBoundToUio;
    }
    return HelperOutcome::kOutOfTurn;
}

HelperOutcome AskHelperToClearIntxDisable(const std::string& address)
{
    if (helperSocket < 0)
        return HelperOutcome::kGone;
    // Tested before locking: a fork may copy the mutex while another thread holds it, and the
    // child has no such thread to unlock it.
    if (helperProcess != getpid())
        return HelperOutcome::kForkedChild;
    std::lock_guard lock(helperLock);
    if (outOfTurn.load(std::memory_order_relaxed))
        return HelperOutcome::kOutOfTurn;
    const HelperOutcome outcome = ExchangeIntxRequest(helperSocket, ++lastRequest, address);
    // Latched because one stray answer shifts the rest: if request 5 reads answer 4, request 6
    // would read answer 5.
    if (outcome == HelperOutcome::kOutOfTurn)
        outOfTurn.store(true, std::memory_order_relaxed);
    return outcome;
}

const char* HelperOutcomeText(HelperOutcome outcome)
{
    switch (outcome) {
    case HelperOutcome::kCleared: return "cleared";
    case HelperOutcome::kNotGranted: return "lorvan-run's helper holds no config file for it";
    case HelperOutcome::kWriteFailed: return "lorvan-run's helper could not write its config file";
    case HelperOutcome::kNotBoundToUio:
        return "lorvan-run's helper refused: the device is no longer bound to uio_pci_generic at that address";
    case HelperOutcome::kGone: return "lorvan-run's helper has ended";
    case HelperOutcome::kOutOfTurn: return "lorvan-run's helper answered out of turn, and is no longer asked";
    case HelperOutcome::kForkedChild:
        return "lorvan-run's helper serves the process it was started for, not a child forked from it";
    }
    return "";
}

} // namespace lorvan
