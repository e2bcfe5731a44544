#pragma once

// Which I/O ports this thread may touch. ioperm() grants ports to the calling
// thread only, so every thread keeps its own record: after the first access
// to a range, the check is a bit test in thread-local memory, with no system
// call and no lock. iopl() is never used: it would open every port (and
// interrupt masking) to the whole process.

#include <bitset>
#include <cstdint>
#include <memory>

namespace lorvan {

inline constexpr std::uint32_t kPortSpace = 0x10000; // x86 I/O space: ports 0-FFFF

class PortGrants {
public:
    // Asks the kernel for count ports from first; 0 when granted, else an errno value.
    using GrantFunction = int (*)(std::uint32_t first, std::uint32_t count);
    // Told each refusal's errno value.
    using RefusalReport = void (*)(int error);

    explicit PortGrants(GrantFunction grant, RefusalReport report = nullptr) : grant_(grant), report_(report) {}

    // True if the thread holds ports first..first+count-1, asking for the
    // whole range once if it does not. Ranges outside the I/O space are refused.
    bool Hold(std::uint32_t first, std::uint32_t count) { return Hold(first, count, first, count); }

    // The same, but when the ports are not held yet, asks for the whole
    // range askFirst..askFirst+askCount-1 (a card's ports), which contains them.
    bool Hold(std::uint32_t first, std::uint32_t count, std::uint32_t askFirst, std::uint32_t askCount)
    {
        if (!InSpace(first, count))
            return false;
        if (Held(first, count))
            return true;
        return InSpace(askFirst, askCount) && Ask(askFirst, askCount) && Held(first, count);
    }

    // The errno value of the last refused grant, 0 if none was refused.
    int LastError() const { return lastError_; }

private:
    static bool InSpace(std::uint32_t first, std::uint32_t count)
    {
        return count != 0 && first < kPortSpace && count <= kPortSpace - first;
    }

    bool Held(std::uint32_t first, std::uint32_t count) const
    {
        if (!held_)
            return false;
        for (std::uint32_t port = first; port < first + count; ++port)
            if (!held_->test(port))
                return false;
        return true;
    }

    bool Ask(std::uint32_t first, std::uint32_t count);

    GrantFunction grant_;
    RefusalReport report_;
    std::unique_ptr<std::bitset<kPortSpace>> held_; // allocated on the first grant
    int lastError_ = 0;
};

// This thread's grants, through the kernel's ioperm(). The first refusal in
// the process writes one line on standard error saying why and what to do.
PortGrants& ThreadPortGrants();

// Whether the process may use ioperm() at all: CAP_SYS_RAWIO in its effective set.
bool HasRawIoCapability();

} // namespace lorvan
