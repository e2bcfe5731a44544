#include "intx_reenable.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lorvan {
namespace {

// The helper's socket, or -1. Set close-on-exec at once: a program this
// process starts gets no say over its cards' interrupt lines.
int HelperSocket()
{
    static const int fd = [] {
        const char* text = secure_getenv(kIntxHelperVariable);
        int value = -1;
        if (!text || std::from_chars(text, text + std::strlen(text), value).ec != std::errc() || value < 0)
            return -1;
        struct stat st {};
        if (fstat(value, &st) != 0 || !S_ISSOCK(st.st_mode))
            return -1;
        fcntl(value, F_SETFD, FD_CLOEXEC);
        return value;
    }();
    return fd;
}

std::mutex helperLock; // one request and its answer at a time: waits on several cards share the socket

} // namespace

bool HaveIntxHelper()
{
    return HelperSocket() >= 0;
}

bool AskHelperToClearIntxDisable(const std::string& address)
{
    const int fd = HelperSocket();
    if (fd < 0 || address.empty() || address.size() > kPciAddressMax)
        return false;
    std::lock_guard lock(helperLock);
    if (send(fd, address.data(), address.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(address.size()))
        return false;
    char answer = 0;
    ssize_t n;
    while ((n = recv(fd, &answer, 1, 0)) < 0 && errno == EINTR) {
    }
    return n == 1 && answer == 1;
}

} // namespace lorvan
