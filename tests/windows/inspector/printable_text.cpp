/*
 * Escapes backslash, CR and LF in wide text, then converts the result to UTF-8 in two calls, one
 * to measure and one to fill.
 */
#include "printable_text.h"

#include <windows.h>

std::string PrintableText(const std::wstring& text)
{
    std::wstring escaped;
    for (wchar_t c : text) {
        if (c == L'\\')
            escaped += L"\\\\";
        else if (c == L'\r')
            escaped += L"\\r";
        else if (c == L'\n')
            escaped += L"\\n";
        else
            escaped += c;
    }
    // WideCharToMultiByte fails when given a length of zero, so empty text returns early.
    if (escaped.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, escaped.data(), static_cast<int>(escaped.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, escaped.data(), static_cast<int>(escaped.size()), utf8.data(), size,
                        nullptr, nullptr);
    return utf8;
}
