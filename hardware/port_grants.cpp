/*
 * Keeps one bitmap of granted ports per thread and turns misses into ioperm calls.
 * ThreadPortGrants builds the record at a thread's first miss, seeds it with the inherited ranges
 * and publishes it through threadGrants, which later accesses test directly. Hold marks ports only
 * after the kernel has granted them, so the bitmap must never run ahead of the real permissions: a
 * port marked wrongly would fault at the instruction.
 */
#include "port_grants.h"

#include "kernel_lockdown.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lorvan {
namespace {

std::string ProgramPath()
{
    char path[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string("PROGRAM");
}

} // namespace

void TellPortAccessRefused(int error)
{
    static std::atomic<bool> said{false};
    // The exchange lets exactly one thread through, even when several are refused at once.
    if (said.exchange(true))
        return;
    // Lockdown comes first because it refuses root too, so the advice in the EPERM branches would
    // not help.
    if (KernelLockedDown())
        std::fprintf(stderr, "%s\n", LockdownMessage().c_str());
    else if (error == EPERM && !PortsHeldFromStart().empty())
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

namespace {

int KernelGrant(std::uint32_t first, std::uint32_t count)
{
    // Without the capability ioperm() fails with EPERM anyway; checking first
    // gives the same answer on kernels built without ioperm (ENOSYS).
    if (!HasRawIoCapability())
        return EPERM;
    return syscall(SYS_ioperm, static_cast<unsigned long>(first), static_cast<unsigned long>(count), 1L) == 0
               ? 0
               : errno;
}

} // namespace

PortGrants::PortGrants(GrantFunction grant, RefusalReport report, const std::vector<PortRange>& heldFromStart)
    : grant_(grant), report_(report)
{
    // Mark does no bounds check and bitset::set throws past the end, so ranges outside the I/O
    // space are dropped here.
    for (const PortRange& range : heldFromStart)
        if (InPortSpace(range.first, range.count))
            Mark(range.first, range.count);
}

PortGrants::~PortGrants()
{
    // Clears the published pointer so that it does not outlive its record; the comparison leaves
    // it alone when some other PortGrants object is destroyed.
    if (threadGrants == this)
        threadGrants = nullptr;
}

bool PortGrants::Hold(std::uint32_t first, std::uint32_t count, std::uint32_t askFirst, std::uint32_t askCount)
{
    if (Holds(first, count))
        return true;
    // Both ranges are checked before the kernel is asked. This refusal is neither reported nor
    // kept in lastError_.
    if (!InPortSpace(first, count) || !InPortSpace(askFirst, askCount))
        return false;
    // A refusal is not remembered in held_, so the next access to these ports asks again.
    if (const int error = grant_(askFirst, askCount); error != 0) {
        lastError_ = error;
        if (report_)
            report_(error);
        return false;
    }
    Mark(askFirst, askCount);
    // Tests the ports of the access itself, which stay refused if the range asked for did not
    // contain them.
    return Holds(first, count);
}

void PortGrants::Mark(std::uint32_t first, std::uint32_t count)
{
    for (std::uint32_t port = first; port < first + count; ++port)
        held_.set(port);
}

constinit thread_local PortGrants* threadGrants __attribute__((tls_model("initial-exec"))) = nullptr;

const std::vector<PortRange>& PortsHeldFromStart()
{
    return InheritedPortRanges();
}

PortGrants& ThreadPortGrants()
{
    // The record (8 KiB) lives on the heap, so that the library's
    // thread-local block stays a pointer or two: a program that loads the
    // library while it runs (the Python module) gets the initial-exec block
    // from the loader's small static reserve, which the record would not fit.
    thread_local std::unique_ptr<PortGrants> grants;
    if (!grants)
        grants = std::make_unique<PortGrants>(KernelGrant, TellPortAccessRefused, PortsHeldFromStart());
    threadGrants = grants.get();
    return *grants;
}

bool MayUsePorts(std::uint32_t first, std::uint32_t count)
{
    return RangesCover(PortsHeldFromStart(), first, count) || HasRawIoCapability();
}

bool HasRawIoCapability()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    // The capability sets come as 32-bit words: CAP_SYS_RAWIO is 17, so this tests bit 17 of word
    // 0.
    return data[CAP_SYS_RAWIO / 32].effective & (1u << (CAP_SYS_RAWIO % 32));
}

} // namespace lorvan
