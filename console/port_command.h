#pragma once

#include <string>
#include <string_view>

namespace cardbench {

// Runs one port command, such as "300<00" (write 00h to port 300h) or
// "1+4>0000" (16-bit read of port 4 of card 1), through the driver library
// and returns its answer line. The answer is itself a command that repeats
// the access. A command without "<" or ">" is answered by an "Error in" line.
// Throws ConversionError, before any library call, when a number is not hex.
std::string ExecutePortCommand(std::string_view text);

} // namespace cardbench
