#include "intx_helper_process.h"

#include "capabilities.h"
#include "helper_confinement.h"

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
#include <sys/wait.h>
#include <unistd.h>

namespace lorvan::run {
namespace {

void Say(const std::string& line)
{
    std::fprintf(stderr, "lorvan-run: %s\n", line.c_str());
}

// Closes fds first..last; where the kernel lacks close_range (before 5.9,
// ENOSYS) or refuses it, one by one up to the descriptor limit.
void CloseRange(unsigned first, unsigned last)
{
    if (close_range(first, last, 0) == 0)
        return;
    const long limit = sysconf(_SC_OPEN_MAX);
    const unsigned end = std::min<unsigned long>(last, limit > 0 ? static_cast<unsigned long>(limit) - 1 : 65535UL);
    for (unsigned fd = first; fd <= end && fd >= first; ++fd)
        close(static_cast<int>(fd));
}

void CloseConfigs(const std::vector<OpenConfig>& configs)
{
    for (const OpenConfig& config : configs)
        close(config.fd);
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
    // Nothing of its caller's open (a pipe, a terminal) beyond the program's life.
    std::vector<int> keep{socket};
    for (const OpenConfig& config : configs)
        keep.push_back(config.fd);
    CloseAllFrom3But(keep);
    // Dropping sets it again, and checks it.
    if (*DropAllCapabilities() != '\0' || prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0)
        std::_Exit(1);
    if (!ConfineToHelperCalls())
        std::_Exit(1);
    ServeIntxRequests(socket, configs);
    std::_Exit(0);
}

} // namespace

void CloseAllFrom3But(std::vector<int> keep)
{
    std::sort(keep.begin(), keep.end());
    unsigned next = 3;
    for (int fd : keep) {
        if (fd < 3)
            continue;
        if (static_cast<unsigned>(fd) > next)
            CloseRange(next, static_cast<unsigned>(fd) - 1);
        next = static_cast<unsigned>(fd) + 1;
    }
    CloseRange(next, ~0u);
}

int StartIntxHelper(const std::vector<OpenConfig>& configs)
{
    if (configs.empty())
        return -1;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        const int error = errno;
        CloseConfigs(configs); // writable, root's: never kept a moment longer
        Say(std::string("no interrupt helper: socketpair: ") + std::strerror(error));
        return -1;
    }
    // Forked twice, the helper is no child of the program: a program that
    // waits for any child never waits for it, and when it ends the init
    // process reaps it. A subreaper bit the caller set before executing
    // lorvan-run would make the program adopt it again, and so would an
    // ignored SIGCHLD keep the first child's status from being read: both
    // are cleared around the forks and given back.
    int subreaper = 0;
    prctl(PR_GET_CHILD_SUBREAPER, &subreaper, 0, 0, 0);
    if (subreaper)
        prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
    struct sigaction child {}, callers {};
    child.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &child, &callers);
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        const pid_t helper = fork();
        if (helper < 0)
            std::_Exit(errno);
        if (helper > 0)
            std::_Exit(0);
        RunHelper(ends[1], configs);
    }
    const int forkError = errno;
    int status = 0;
    if (pid > 0)
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    sigaction(SIGCHLD, &callers, nullptr);
    if (subreaper)
        prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    close(ends[1]);
    CloseConfigs(configs);
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const int error = pid < 0 ? forkError : WIFEXITED(status) ? WEXITSTATUS(status) : 0;
        Say(std::string("no interrupt helper: fork: ") + (error ? std::strerror(error) : "its first child was killed"));
        close(ends[0]);
        return -1;
    }
    // The program keeps its end across execve(): no close-on-exec.
    fcntl(ends[0], F_SETFD, 0);
    return ends[0];
}

} // namespace lorvan::run
