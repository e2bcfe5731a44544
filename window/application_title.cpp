/*
 * Derives a display title from the program's path: directory and extensions are cut off, the first
 * character is kept and the rest goes through the lowering function passed in.
 */
#include "application_title.h"

namespace cardbench {

namespace {

#ifdef _WIN32
constexpr std::string_view kDirectoryEnds = "/\\";
#else
constexpr std::string_view kDirectoryEnds = "/";
#endif

// Bytes of the UTF-8 character that starts the text: a lead byte tells how
// many continuation bytes follow it.
std::size_t FirstCharacterSize(std::string_view text)
{
    std::size_t size = 1;
    // Continuation bytes look like 10xxxxxx, so a text starting with C3 89 gives 2 and that
    // character stays whole.
    while (size < text.size() && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
        ++size;
    return size;
}

} // namespace

std::string LowerAscii(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

std::string_view ProgramName(std::string_view programFile)
{
    const std::size_t directoryEnd = programFile.find_last_of(kDirectoryEnds);
    std::string_view name = directoryEnd == std::string_view::npos ? programFile
                                                                   : programFile.substr(directoryEnd + 1);
    return name.substr(0, name.find('.'));
}

std::string ApplicationTitle(std::string_view programFile, LowerCase lower)
{
    const std::string_view name = ProgramName(programFile);
    // FirstCharacterSize gives 1 even for empty text, and substr(1) on an empty name would throw
    // std::out_of_range.
    if (name.empty())
        return {};
    const std::size_t first = FirstCharacterSize(name);
    return std::string(name.substr(0, first)) + lower(name.substr(first));
}

} // namespace cardbench
