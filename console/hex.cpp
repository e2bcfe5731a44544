/*
 * Converts between text and 32-bit numbers: parsing goes digit by digit and throws through one
 * helper, while formatting fills a small stack buffer first.
 */
#include "hex.h"

#include "conversion_error.h"

#include <charconv>

namespace cardbench {

namespace {

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

[[noreturn]] void Fail(std::string_view text)
{
    // The operator sees the text the way the number was read: as hex, "$" first.
    std::string converted;
    converted.reserve(text.size() + 1);
    converted += '$';
    converted += text;
    throw ConversionError(converted);
}

} // namespace

std::int32_t ParseHex(std::string_view text)
{
    if (text.empty())
        Fail(text);
    // 64 bits wide, so a ninth significant digit shows up as a value above FFFFFFFF instead of
    // wrapping; the check after each digit keeps the next step from overflowing.
    std::uint64_t value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            Fail(text);
        value = value * 16 + static_cast<unsigned>(digit);
        if (value > 0xFFFFFFFFu)
            Fail(text);
    }
    // Keeps the bit pattern: "FFFFFFFF" gives -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

void AppendHex(std::string& out, std::uint32_t value, int minDigits)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char buffer[16];
    int length = 0;
    // Digits come out lowest first, so 300h is stored as 0, 0, 3 and reversed below; the body runs
    // once even for zero, giving "0".
    do {
        buffer[length++] = kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    // The limit matches the buffer size, so padding cannot run past its end.
    if (minDigits <= 16)
        while (length < minDigits)
            buffer[length++] = '0';
    while (length > 0)
        out += buffer[--length];
}

std::string FormatHex(std::uint32_t value, int minDigits)
{
    std::string text;
    AppendHex(text, value, minDigits);
    return text;
}

std::string FormatUnsigned(std::uint32_t value)
{
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string FormatSigned(std::int32_t value)
{
    // Holds the longest result, the 11 characters of -2147483648.
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

} // namespace cardbench
