#pragma once

#include "standard_io.h"

#include <cstddef>
#include <functional>
#include <streambuf>
#include <vector>

namespace cardbench::cli {

// A stream buffer that collects output and hands it to a write function in
// large blocks, when it is full and when the stream is flushed. The first
// write that fails makes the stream bad for good and keeps the system's error
// number, so the caller can stop at once and say why.
class OutputBuffer : public std::streambuf {
public:
    using WriteFunction = std::function<IoResult(const char* data, std::size_t size)>;

    explicit OutputBuffer(WriteFunction write, std::size_t size = 64 * 1024);

    // The system's error number of the write that failed, or 0.
    int Error() const { return error_; }
    // Fails as a write that met the error would (error is not 0): what is
    // buffered is dropped and the stream's next flush fails.
    void Fail(int error);

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool WritePending();

    WriteFunction write_;
    std::vector<char> buffer_;
    int error_ = 0;
};

} // namespace cardbench::cli
