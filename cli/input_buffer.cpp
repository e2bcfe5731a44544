#include "input_buffer.h"

#include <utility>

namespace cardbench::cli {

namespace {

struct ReadFailed {};

} // namespace

InputBuffer::InputBuffer(ReadFunction read, std::ostream* flushBeforeRead, std::size_t size)
    : read_(std::move(read)), flushBeforeRead_(flushBeforeRead), buffer_(size > 0 ? size : 1)
{
}

InputBuffer::int_type InputBuffer::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (ended_)
        return traits_type::eof();
    if (flushBeforeRead_ && !flushBeforeRead_->flush()) {
        ended_ = true;
        return traits_type::eof();
    }
    const IoResult result = read_(buffer_.data(), buffer_.size());
    if (result.error != 0) {
        error_ = result.error;
        ended_ = true;
        // The stream catches this and goes bad, so a line cut short by the
        // error is not taken for a whole command, as it is at the end.
        throw ReadFailed{};
    }
    if (result.bytes == 0) {
        ended_ = true;
        return traits_type::eof();
    }
    setg(buffer_.data(), buffer_.data(), buffer_.data() + result.bytes);
    return traits_type::to_int_type(*gptr());
}

} // namespace cardbench::cli
