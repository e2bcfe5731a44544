#include "port_grants.h"

#include "inherited_grants.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lorvan {
namespace {

std::string ProgramPath()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string("PROGRAM");
}

void SayOnce(int error)
{
    static std::atomic<bool> said{false};
    if (said.exchange(true))
        return;
    if (error == EPERM && !InheritedPortRanges().empty())
        std::fprintf(stderr,
                     "lorvan: no permission for port I/O outside the configured cards: lorvan-run granted "
                     "%s only the ports of the cards in /etc/lorvan/cards.conf; other ports need root "
                     "(reads give all ones, writes are dropped)\n",
                     ProgramPath().c_str());
    else if (error == EPERM)
        std::fprintf(stderr,
                     "lorvan: no permission for port I/O (needs CAP_SYS_RAWIO): start %s through lorvan-run "
                     "as a member of the bench group for the cards in /etc/lorvan/cards.conf, or as root "
                     "(reads give all ones, writes are dropped)\n",
                     ProgramPath().c_str());
    else
        std::fprintf(stderr, "lorvan: port I/O refused by the kernel (ioperm: %s); reads give all ones, "
                             "writes are dropped\n",
                     std::strerror(error));
}

int KernelGrant(std::uint32_t first, std::uint32_t count)
{
    if (InheritedPortsCover(first, count)) // granted before execve() by lorvan-run
        return 0;
    // Without the capability ioperm() fails with EPERM anyway; checking first
    // gives the same answer on kernels built without ioperm (ENOSYS).
    if (!HasRawIoCapability())
        return EPERM;
    return syscall(SYS_ioperm, static_cast<unsigned long>(first), static_cast<unsigned long>(count), 1L) == 0
               ? 0
               : errno;
}

} // namespace

constinit const std::uint64_t kNoGrants[kBitmapWords] = {};
constinit thread_local const std::uint64_t* threadGrantBits __attribute__((tls_model("initial-exec"))) = kNoGrants;

PortGrants::~PortGrants()
{
    if (publish_ && *publish_ == bits_.get())
        *publish_ = kNoGrants;
}

bool PortGrants::Ask(std::uint32_t first, std::uint32_t count)
{
    const int error = grant_(first, count);
    if (error != 0) {
        lastError_ = error;
        if (report_)
            report_(error);
        return false;
    }
    if (!bits_) {
        bits_ = std::make_unique<std::uint64_t[]>(kBitmapWords); // zeroed
        if (publish_)
            *publish_ = bits_.get();
    }
    for (std::uint32_t port = first; port < first + count; ++port)
        bits_[port >> 6] |= std::uint64_t{1} << (port & 63);
    return true;
}

PortGrants& ThreadPortGrants()
{
    thread_local PortGrants grants(KernelGrant, SayOnce, &threadGrantBits);
    return grants;
}

bool HasRawIoCapability()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    return data[CAP_SYS_RAWIO / 32].effective & (1u << (CAP_SYS_RAWIO % 32));
}

} // namespace lorvan
