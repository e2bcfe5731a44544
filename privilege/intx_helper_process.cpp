#include "intx_helper_process.h"

#include "capabilities.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lorvan::run {
namespace {

void Say(const std::string& line)
{
    std::fprintf(stderr, "lorvan-run: %s\n", line.c_str());
}

// Closes every descriptor from 3 up but the helper's own, so that it keeps
// nothing of its caller's open (a pipe, a terminal) beyond the program's life.
void CloseAllBut(int socket, const std::vector<OpenConfig>& configs)
{
    std::vector<unsigned> keep{static_cast<unsigned>(socket)};
    for (const OpenConfig& config : configs)
        keep.push_back(static_cast<unsigned>(config.fd));
    std::sort(keep.begin(), keep.end());
    unsigned next = 3;
    for (unsigned fd : keep) {
        if (fd > next)
            close_range(next, fd - 1, 0);
        next = fd + 1;
    }
    close_range(next, ~0u, 0);
}

[[noreturn]] void RunHelper(int socket, const std::vector<OpenConfig>& configs)
{
    // Inherited from the launcher, and set again here so that the helper
    // never depends on its parent for it: once its capabilities are gone it
    // is a process of the caller's uid holding config files that the caller
    // may not open, and only this keeps the caller from tracing it, reading
    // its memory or taking its descriptors (pidfd_getfd, /proc/PID/fd).
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        std::_Exit(1);
    // Its own session, away from the terminal's signals; no ports; no
    // descriptors but its socket and the config files.
    setsid();
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP})
        std::signal(sig, SIG_IGN);
    syscall(SYS_ioperm, 0UL, 0x10000UL, 0L);
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd)
        dup2(null, fd);
    if (null > 2)
        close(null);
    CloseAllBut(socket, configs);
    // Dropping sets it again, and checks it.
    if (*DropAllCapabilities() != '\0' || prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0)
        std::_Exit(1);
    ServeIntxRequests(socket, configs);
    std::_Exit(0);
}

} // namespace

int StartIntxHelper(const std::vector<OpenConfig>& configs)
{
    if (configs.empty())
        return -1;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        Say(std::string("no interrupt helper: socketpair: ") + std::strerror(errno));
        return -1;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        Say(std::string("no interrupt helper: fork: ") + std::strerror(errno));
        close(ends[0]);
        close(ends[1]);
        return -1;
    }
    if (pid == 0) {
        close(ends[0]);
        RunHelper(ends[1], configs);
    }
    close(ends[1]);
    for (const OpenConfig& config : configs)
        close(config.fd);
    // The program keeps its end across execve(): no close-on-exec.
    fcntl(ends[0], F_SETFD, 0);
    return ends[0];
}

} // namespace lorvan::run
