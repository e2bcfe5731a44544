#pragma once

// Which I/O ports this thread may touch. ioperm() grants ports to the calling
// thread only, so every thread keeps its own record of what it holds, and
// asks the kernel for a range at its first access to it; from then on the
// test is a look at the record. iopl() is never used: it would open every
// port (and interrupt masking) to the whole process.
//
// Some ranges every thread holds from its start, without asking: those a
// privileged launcher granted before it started the program (ioperm grants
// survive execve and are inherited by the threads created after them). Each
// record starts with them; PortsHeldFromStart() is where they come from.

#include "inherited_grants.h"

#include <bitset>
#include <cstdint>
#include <vector>

namespace lorvan {

// Whether count ports from first lie inside the I/O space.
inline bool InPortSpace(std::uint32_t first, std::uint32_t count)
{
    return count != 0 && first < kPortSpace && count <= kPortSpace - first;
}

class PortGrants {
public:
    // Asks the kernel for count ports from first; 0 when granted, else an errno value.
    using GrantFunction = int (*)(std::uint32_t first, std::uint32_t count);
    // Told each refusal's errno value.
    using RefusalReport = void (*)(int error);

    PortGrants(GrantFunction grant, RefusalReport report, const std::vector<PortRange>& heldFromStart = {});
    ~PortGrants();
    PortGrants(const PortGrants&) = delete;
    PortGrants& operator=(const PortGrants&) = delete;

    // True if the thread holds ports first..first+count-1, asking for the
    // range askFirst..askFirst+askCount-1 (which contains them: a card's
    // ports) if it does not. Ranges outside the I/O space are refused.
    bool Hold(std::uint32_t first, std::uint32_t count, std::uint32_t askFirst, std::uint32_t askCount);
    bool Hold(std::uint32_t first, std::uint32_t count) { return Hold(first, count, first, count); }

    // True if the thread holds every one of the ports, without asking.
    bool Holds(std::uint32_t first, std::uint32_t count) const
    {
        if (!InPortSpace(first, count))
            return false;
        for (std::uint32_t port = first; port < first + count; ++port)
            if (!held_[port])
                return false;
        return true;
    }

    // The errno value of the last refused grant, 0 if none was refused.
    int LastError() const { return lastError_; }

private:
    void Mark(std::uint32_t first, std::uint32_t count);

    GrantFunction grant_;
    RefusalReport report_;
    std::bitset<kPortSpace> held_;
    int lastError_ = 0;
};

// The port ranges every thread of this process holds from its start: those
// lorvan-run granted before it executed the program (InheritedPortRanges).
const std::vector<PortRange>& PortsHeldFromStart();

// This thread's grants, through the kernel's ioperm(). The first refusal in
// the process writes one line on standard error saying why and what to do.
PortGrants& ThreadPortGrants();

// This thread's record once it has one, else null: what the port functions
// look at before each access. A plain pointer with initial-exec TLS is one
// load, with no call to find the thread's storage and no guard.
extern constinit thread_local PortGrants* threadGrants __attribute__((tls_model("initial-exec")));

// True if the thread holds the ports, asking the kernel for them if not.
inline bool ThreadHolds(std::uint32_t first, std::uint32_t count, std::uint32_t askFirst, std::uint32_t askCount)
{
    if (PortGrants* grants = threadGrants; grants && grants->Holds(first, count)) [[likely]]
        return true;
    return ThreadPortGrants().Hold(first, count, askFirst, askCount);
}

// Whether the process can have count ports from first at all: held from its
// start, or CAP_SYS_RAWIO in its effective set (ioperm's condition).
bool MayUsePorts(std::uint32_t first, std::uint32_t count);

bool HasRawIoCapability();

// Says once per process, on standard error, why port I/O is refused
// (error: the errno value of the refusal) and what to do about it.
void TellPortAccessRefused(int error);

} // namespace lorvan
