#include "output_probe.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace cardbench::cli {

int StandardOutputGone()
{
    // POLLERR and POLLHUP come whatever is asked for: the write end of a
    // pipe whose reading end is closed has POLLERR, a terminal that hung up
    // POLLHUP. A file always looks writable.
    pollfd output{STDOUT_FILENO, 0, 0};
    if (poll(&output, 1, 0) != 1)
        return 0;
    if (output.revents & POLLERR)
        return EPIPE;
    if (output.revents & POLLHUP)
        return EIO;
    return 0;
}

} // namespace cardbench::cli
