#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cardbench {

// Runs one port command, such as "300<00" (write 00h to port 300h) or
// "1+4>0000" (16-bit read of port 4 of card 1), through the driver library
// and returns its answer line. The answer is itself a command that repeats
// the access. A command without "<" or ">" is answered by an "Error in" line.
// Throws ConversionError, before any library call, when a number is not hex.
std::string ExecutePortCommand(std::string_view text);

// The same in its steps, for a command repeated many times (a watch), which
// converts once and writes its answer only when the value changes.
struct PortAccess {
    enum class Width { Byte, Word, Long };

    std::int32_t card = -1; // negative: an absolute port
    std::uint32_t port = 0;
    bool write = false;
    std::uint32_t value = 0; // what a write writes
    Width width = Width::Byte;
    int answerDigits = 2;    // the answer repeats the typed width
};
// Converts the command's numbers, in the order typed (ConversionError as
// ExecutePortCommand throws it); none for a command without "<" or ">".
std::optional<PortAccess> ParsePortAccess(std::string_view text);
// The library call: returns the value read, or the value written.
std::uint32_t RunPortAccess(const PortAccess& access);
// Appends the answer line for the access and the value.
void AppendPortAnswer(std::string& answer, const PortAccess& access, std::uint32_t value);

} // namespace cardbench
