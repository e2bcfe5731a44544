/*
 * Gathers output in one block, which overflow and sync both empty through WritePending; after an
 * error there is no put area, so further characters land in overflow and are refused.
 */
#include "output_buffer.h"

#include <cerrno>
#include <utility>

namespace cardbench::cli {

OutputBuffer::OutputBuffer(WriteFunction write, std::size_t size)
    : write_(std::move(write)), buffer_(size > 0 ? size : 1)
{
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool OutputBuffer::WritePending()
{
    if (error_ != 0)
        return false;
    const auto size = static_cast<std::size_t>(pptr() - pbase());
    if (size > 0) {
        const IoResult result = write_(pbase(), size);
        if (result.error != 0 || result.bytes != size) {
            // A short write without an error number becomes EIO, since 0 in error_ means no
            // failure.
            error_ = result.error != 0 ? result.error : EIO;
            setp(nullptr, nullptr); // nothing more is taken
            return false;
        }
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return true;
}

void OutputBuffer::Fail(int error)
{
    if (error_ == 0)
        error_ = error;
    setp(nullptr, nullptr);
}

OutputBuffer::int_type OutputBuffer::overflow(int_type c)
{
    if (!WritePending())
        return traits_type::eof();
    // The block is empty again and holds at least one byte, so sputc cannot re-enter overflow.
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
}

int OutputBuffer::sync()
{
    return WritePending() ? 0 : -1;
}

} // namespace cardbench::cli
