#include "ready_descriptor.h"

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <sys/eventfd.h>
#include <unistd.h>

namespace cardbench {

ReadyDescriptor::ReadyDescriptor() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

ReadyDescriptor::~ReadyDescriptor()
{
    close(fd_);
}

// The counter only ever goes 0 -> 1 -> 0, so neither call can block or fail
// short of a bad descriptor, which would be this class's own fault.
void ReadyDescriptor::Set()
{
    if (set_)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
    set_ = true;
}

void ReadyDescriptor::Clear()
{
    if (!set_)
        return;
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(fd_, &count, sizeof count);
    set_ = false;
}

} // namespace cardbench
