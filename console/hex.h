#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cardbench {

// Reads an operator-typed number: one or more hex digits (either case) and
// nothing else, no sign, prefix or blank. Leading zeros are unlimited; the
// value must fit 32 bits, and 80000000..FFFFFFFF come out negative.
// Throws ConversionError otherwise.
std::int32_t ParseHex(std::string_view text);

// Upper-case hex of the value taken as unsigned 32 bits, padded with zeros to
// minDigits when that is 16 or less (a larger minimum is ignored).
std::string FormatHex(std::uint32_t value, int minDigits = 1);
// Appends the same text to out, without a temporary string.
void AppendHex(std::string& out, std::uint32_t value, int minDigits = 1);

std::string FormatUnsigned(std::uint32_t value);
std::string FormatSigned(std::int32_t value);

} // namespace cardbench
