#pragma once

// Which I/O ports this thread may touch. ioperm() grants ports to the calling
// thread only, so every thread keeps its own record: a bitmap of the 64 Ki
// ports. After the first access to a range, the check is one bit test in
// thread-local memory, with no system call and no lock. iopl() is never
// used: it would open every port (and interrupt masking) to the whole process.

#include <cstdint>
#include <cstring>
#include <memory>

namespace lorvan {

inline constexpr std::uint32_t kPortSpace = 0x10000; // x86 I/O space: ports 0-FFFF

// Whether count bits from first are all set in a bitmap of kPortSpace bits.
inline bool BitsSet(const std::uint64_t* bits, std::uint32_t first, std::uint32_t count)
{
    for (std::uint32_t port = first; port < first + count; ++port)
        if (!(bits[port >> 6] >> (port & 63) & 1))
            return false;
    return true;
}

class PortGrants {
public:
    // Asks the kernel for count ports from first; 0 when granted, else an errno value.
    using GrantFunction = int (*)(std::uint32_t first, std::uint32_t count);
    // Told each refusal's errno value.
    using RefusalReport = void (*)(int error);

    // publish, if given, receives the bitmap's address once there is one.
    explicit PortGrants(GrantFunction grant, RefusalReport report = nullptr,
                        const std::uint64_t** publish = nullptr)
        : grant_(grant), report_(report), publish_(publish)
    {
    }
    ~PortGrants();
    PortGrants(const PortGrants&) = delete;
    PortGrants& operator=(const PortGrants&) = delete;

    // True if the thread holds ports first..first+count-1, asking for the
    // whole range once if it does not. Ranges outside the I/O space are refused.
    bool Hold(std::uint32_t first, std::uint32_t count) { return Hold(first, count, first, count); }

    // The same, but when the ports are not held yet, asks for the whole
    // range askFirst..askFirst+askCount-1 (a card's ports), which contains them.
    bool Hold(std::uint32_t first, std::uint32_t count, std::uint32_t askFirst, std::uint32_t askCount)
    {
        if (!InSpace(first, count))
            return false;
        if (bits_ && BitsSet(bits_.get(), first, count))
            return true;
        return InSpace(askFirst, askCount) && Ask(askFirst, askCount) && BitsSet(bits_.get(), first, count);
    }

    // The errno value of the last refused grant, 0 if none was refused.
    int LastError() const { return lastError_; }

private:
    static bool InSpace(std::uint32_t first, std::uint32_t count)
    {
        return count != 0 && first < kPortSpace && count <= kPortSpace - first;
    }

    bool Ask(std::uint32_t first, std::uint32_t count);

    GrantFunction grant_;
    RefusalReport report_;
    const std::uint64_t** publish_;
    std::unique_ptr<std::uint64_t[]> bits_; // allocated on the first grant
    int lastError_ = 0;
};

// This thread's grants, through the kernel's ioperm(). The first refusal in
// the process writes one line on standard error saying why and what to do.
PortGrants& ThreadPortGrants();

// Port bitmaps carry one spare word, so that the fast path below can load the
// eight bytes at any port's byte without leaving the map.
inline constexpr std::uint32_t kBitmapWords = kPortSpace / 64 + 1;

// The bitmap every thread starts with: nothing granted.
extern const std::uint64_t kNoGrants[kBitmapWords];

// The bitmap of this thread's grants, kNoGrants before its first: what the
// port functions test before every access. Initial-exec TLS makes reading it
// one instruction; it is a single pointer, which the loader's static TLS
// reserve holds even when the library is loaded with dlopen.
extern constinit thread_local const std::uint64_t* threadGrantBits __attribute__((tls_model("initial-exec")));

// The fast path: true if this thread already holds the bytes ports from
// port. False sends the caller to the slow path (which asks, or refuses).
// One load of the eight bitmap bytes around the port and a single branch in
// the caller: under emulation every branch and load counts.
inline bool ThreadHolds(std::uint32_t port, unsigned bytes)
{
    const auto* map = reinterpret_cast<const unsigned char*>(threadGrantBits);
    std::uint64_t window;
    std::memcpy(&window, map + ((port & (kPortSpace - 1)) >> 3), sizeof window); // x86: bit n of byte k is port 8k+n
    const std::uint64_t need = ((std::uint64_t{1} << bytes) - 1) << (port & 7);
    return (((window & need) ^ need) | (port >> 16)) == 0; // port >> 16: beyond the I/O space
}

// Whether the process may use ioperm() at all: CAP_SYS_RAWIO in its effective set.
bool HasRawIoCapability();

} // namespace lorvan
