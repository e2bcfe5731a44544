#include "standard_io.h"

#include <cerrno>
#include <csignal>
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

namespace {

std::atomic<bool>* stopFlag = nullptr;

extern "C" void OnStopSignal(int)
{
    // A lock-free atomic store: safe in a signal handler.
    stopFlag->store(true, std::memory_order_relaxed);
}

} // namespace

void CatchStopSignals(std::atomic<bool>& stop)
{
    stopFlag = &stop;
    struct sigaction action{};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace cardbench::cli
