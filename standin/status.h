#pragma once

#include <cstdint>

// Statuses returned by the stand-in's queries and waits. The program only
// shows them as unsigned decimal numbers.
namespace standin::status {
inline constexpr std::uint32_t kOk = 0;
inline constexpr std::uint32_t kNoSuchCard = 1;  // card index is not 0 or 1
inline constexpr std::uint32_t kBadArgument = 2; // null pointer, or a data count other than 3
} // namespace standin::status
