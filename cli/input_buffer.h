#pragma once

#include "standard_io.h"

#include <cstddef>
#include <functional>
#include <ostream>
#include <streambuf>
#include <vector>

namespace cardbench::cli {

// A stream buffer that takes its bytes from a read function in large blocks.
//
// Before each read, which may block until the other side sends more, it
// flushes the answers written so far. A program that writes one command into
// our standard input and waits for the answer gets it at once, without
// closing the pipe; a file of commands is still answered in large blocks.
// A flush that fails ends the input without reading, so a run whose output
// has gone does not wait for more commands.
//
// The input ends for good at its end or at a read error (see Error). A read
// error makes the stream bad rather than ended, so the part of a line read
// before it does not run as a command.
class InputBuffer : public std::streambuf {
public:
    using ReadFunction = std::function<IoResult(char* buffer, std::size_t size)>;

    InputBuffer(ReadFunction read, std::ostream* flushBeforeRead,
                std::size_t size = 64 * 1024);

    // The system's error number of the read that failed, or 0.
    int Error() const { return error_; }

protected:
    int_type underflow() override;

private:
    ReadFunction read_;
    std::ostream* flushBeforeRead_;
    std::vector<char> buffer_;
    bool ended_ = false;
    int error_ = 0;
};

} // namespace cardbench::cli
