// On Windows the C runtime opens the standard streams in text mode: it
// drops a CR before every LF read, ends the input at a Ctrl-Z byte and writes
// CRLF for LF. cardbench-cli handles line breaks itself (a CR before the LF
// belongs to the break, any other CR to the command), so it takes the bytes
// as they are, and answers with the same bytes as on every other system.
// Linked into the program only; it runs before main.

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

namespace {

const bool kBinaryStandardStreams = [] {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return true;
}();

} // namespace
