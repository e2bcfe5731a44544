#pragma once

// The messages between a program started by lorvan-run and lorvan-run's
// helper, one per packet on their SOCK_SEQPACKET socket (intx_helper_client.h):
//
//   request  id (4 bytes, host order) + the device's PCI address (1..32 bytes)
//   answer   the request's id (4 bytes) + IntxAnswer (1 byte)
//
// The answer echoes the id, so that an answer can only be taken by the
// request it belongs to.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace lorvan {

inline constexpr const char* kIntxHelperVariable = "LORVAN_INTX_HELPER";
inline constexpr unsigned kPciAddressMax = 32; // 0000:00:03.0 and then some

enum class IntxAnswer : std::uint8_t {
    kCleared = 1,       // INTX_DISABLE is clear
    kNotGranted = 2,    // not an address the helper holds a config file for
    kWriteFailed = 3,   // the config file refused the write
    kNotBoundToUio = 4, // the device at that address is no longer bound to uio_pci_generic
};

inline constexpr std::size_t kIntxIdBytes = sizeof(std::uint32_t);
inline constexpr std::size_t kIntxRequestMax = kIntxIdBytes + kPciAddressMax;
inline constexpr std::size_t kIntxAnswerBytes = kIntxIdBytes + 1;

inline std::uint32_t IntxMessageId(const char* message)
{
    std::uint32_t id = 0;
    std::memcpy(&id, message, sizeof id);
    return id;
}

inline void PutIntxMessageId(char* message, std::uint32_t id)
{
    std::memcpy(message, &id, sizeof id);
}

} // namespace lorvan
