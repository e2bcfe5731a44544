/*
 * Converts between UTF-8 and UTF-16 by measuring first, then filling a string of that size; window
 * texts pass through the same conversions.
 */
#include "wide_text.h"

namespace cardbench {

std::wstring Widen(std::string_view text)
{
    // Windows rejects a zero length as an invalid parameter.
    if (text.empty())
        return {};
    // An explicit length leaves the terminator uncounted: the two bytes of "é" give size 1.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), size);
    return wide;
}

std::string Narrow(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), narrow.data(), size, nullptr, nullptr);
    return narrow;
}

std::string TextOf(HWND window)
{
    // One extra for the terminator GetWindowTextW writes: "abc" needs 4, then shrinks to the 3
    // copied.
    std::wstring text(std::size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(window, text.data(), int(text.size()))));
    return Narrow(text);
}

void SetText(HWND window, std::string_view text)
{
    // The temporary wide string supplies the terminator a string_view may lack.
    SetWindowTextW(window, Widen(text).c_str());
}

} // namespace cardbench
