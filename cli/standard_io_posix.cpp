#include "standard_io.h"

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace cardbench::cli {

IoResult ReadStandardInput(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t count = read(STDIN_FILENO, buffer, size);
        if (count >= 0)
            return {static_cast<std::size_t>(count), 0};
        if (errno != EINTR)
            return {0, errno};
    }
}

IoResult WriteStandardOutput(const char* data, std::size_t size)
{
    std::size_t written = 0;
    while (written < size) {
        const ssize_t count = write(STDOUT_FILENO, data + written, size - written);
        if (count > 0)
            written += static_cast<std::size_t>(count);
        else if (count == 0)
            return {written, EIO}; // no progress and no reason: do not spin
        else if (errno != EINTR)
            return {written, errno};
    }
    return {written, 0};
}

bool StandardOutputIsTerminal()
{
    return isatty(STDOUT_FILENO) == 1;
}

void TreatClosedPipeAsWriteError()
{
    // Writes to a closed pipe then fail with EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
}

void CatchStopSignals(void (*onStop)())
{
    // Blocked here, and in every thread started later, which inherits the
    // mask: only the thread below takes them, as ordinary events.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::thread([stops, onStop] {
        for (;;) {
            int signal = 0;
            if (sigwait(&stops, &signal) == 0)
                onStop();
        }
    }).detach();
}

} // namespace cardbench::cli
