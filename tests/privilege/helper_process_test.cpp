// lorvan-run's helper as a process (intx_helper_process.h): never a child of
// the program, its config descriptors closed on every path, and confined to
// its few system calls. Each case runs in a child of the test ("the
// program"), so that limits, wait() and the filter touch nothing else.

#include "helper_confinement.h"
#include "intx_helper_client.h"
#include "intx_helper_process.h"
#include "intx_helper_protocol.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <cstddef>
#include <functional>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace lorvan;

// Runs body in a child process; its wait status.
int InChild(const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0)
        std::_Exit(body());
    int status = -1;
    waitpid(pid, &status, 0);
    return status;
}

int OpenScratchConfig()
{
    char path[] = "/tmp/helper-config-XXXXXX";
    const int fd = mkstemp(path);
    unlink(path);
    return fd;
}

bool IsOpen(int fd)
{
    return fcntl(fd, F_GETFD) >= 0;
}

// A descriptor limit that leaves no room for the socketpair: the limit just
// above the config file, and every free number below it taken.
void UseUpDescriptors(int config)
{
    const rlimit limit{static_cast<rlim_t>(config) + 1, static_cast<rlim_t>(config) + 1};
    setrlimit(RLIMIT_NOFILE, &limit);
    while (open("/dev/null", O_RDONLY) >= 0) {
    }
}

// No process may be started: RLIMIT_NPROC holds for any uid but root's, so
// root becomes nobody first.
void UseUpProcesses(int)
{
    if (getuid() == 0 && setresuid(65534, 65534, 65534) != 0)
        std::_Exit(90);
    const rlimit none{0, 0};
    setrlimit(RLIMIT_NPROC, &none);
}

TEST(IntxHelperProcess, AFailedStartClosesTheConfigDescriptorsAtOnce)
{
    struct Case {
        const char* what;
        void (*limit)(int config);
    };
    const Case cases[] = {
        {"socketpair fails: no descriptor left", UseUpDescriptors},
        {"fork fails: no process left", UseUpProcesses},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int status = InChild([&] {
            const int config = OpenScratchConfig();
            if (config < 0)
                return 91;
            c.limit(config);
            if (run::StartIntxHelper({{"0000:00:00.0", config}}) >= 0)
                return 92;
            return IsOpen(config) ? 93 : 0;
        });
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "92: the helper started; 93: the config descriptor stayed open";
    }
}

TEST(IntxHelperProcess, TheHelperIsNoChildOfTheProgramAndServesItConfined)
{
    struct Case {
        const char* what;
        bool subreaper; // the caller made itself a subreaper before executing lorvan-run
        bool ignoreChildren;
    };
    const Case cases[] = {
        {"a plain caller", false, false},
        {"a caller that is a subreaper", true, false},
        {"a caller that ignores SIGCHLD", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int status = InChild([&] {
            if (c.subreaper)
                prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
            if (c.ignoreChildren)
                std::signal(SIGCHLD, SIG_IGN);
            const int config = OpenScratchConfig();
            const int socket = run::StartIntxHelper({{"0000:00:00.0", config}});
            if (socket < 0)
                return 80;
            if (IsOpen(config))
                return 81;
            errno = 0;
            if (waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD)
                return 82; // a child of its own: the helper
            int subreaper = 0;
            prctl(PR_GET_CHILD_SUBREAPER, &subreaper, 0, 0, 0);
            struct sigaction now {};
            sigaction(SIGCHLD, nullptr, &now);
            if (subreaper != c.subreaper || (now.sa_handler == SIG_IGN) != c.ignoreChildren)
                return 83; // the caller's settings not given back
            // Served under its filter: a request for another address, a
            // zero-length message, one for its own (read from /sys: not bound).
            if (ExchangeIntxRequest(socket, 1, "0000:00:00.1") != HelperOutcome::kNotGranted)
                return 84;
            char answer[kIntxAnswerBytes + 1];
            if (send(socket, "", 0, 0) != 0 || recv(socket, answer, sizeof answer, 0) != static_cast<ssize_t>(kIntxAnswerBytes))
                return 85;
            if (ExchangeIntxRequest(socket, 2, "0000:00:00.0") != HelperOutcome::kNotBoundToUio)
                return 86;
            return 0;
        });
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "80: no helper; 81: config kept; 82: the helper is a child; 83: settings "
                                             "lost; 84-86: a request went unserved";
    }
}

// A kernel before 5.9, which has no close_range: the call gives ENOSYS.
bool HideCloseRange()
{
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close_range, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{sizeof program / sizeof program[0], program};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) == 0 && close_range(3, 3, 0) != 0 &&
           errno == ENOSYS;
}

TEST(IntxHelperProcess, TheHelperKeepsOnlyItsOwnDescriptorsWithOrWithoutCloseRange)
{
    for (const bool withoutCloseRange : {false, true}) {
        SCOPED_TRACE(withoutCloseRange ? "a kernel without close_range" : "close_range");
        const int status = InChild([&] {
            int fds[4];
            for (int& fd : fds)
                fd = open("/dev/null", O_RDONLY);
            if (withoutCloseRange && !HideCloseRange())
                return 60;
            run::CloseAllFrom3But({fds[1], fds[3]});
            if (IsOpen(fds[0]) || IsOpen(fds[2]))
                return 61; // one of the caller's kept
            if (!IsOpen(fds[1]) || !IsOpen(fds[3]) || !IsOpen(2))
                return 62;
            return 0;
        });
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "61: a descriptor not its own stayed open; 62: one of its own closed";
    }
}

TEST(HelperConfinement, ACallOutsideTheListKillsTheProcessAndOnlyIt)
{
    struct Case {
        const char* what;
        long (*call)();
    };
    const Case cases[] = {
        {"open a file", [] { return static_cast<long>(open("/etc/passwd", O_RDONLY)); }},
        {"a new socket", [] { return static_cast<long>(socket(AF_UNIX, SOCK_STREAM, 0)); }},
        {"getpid", [] { return syscall(SYS_getpid); }},
        {"execve", [] { return static_cast<long>(execl("/bin/true", "true", nullptr)); }},
        {"getpid through the x32 ABI", [] { return syscall(0x40000000L | SYS_getpid); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The control: unconfined, the call returns (whatever it gives).
        const int free = InChild([&] { return c.call() == -2 ? 1 : 0; });
        EXPECT_TRUE(WIFEXITED(free) && WEXITSTATUS(free) == 0) << free;
        const int confined = InChild([&] {
            if (!run::ConfineToHelperCalls())
                return 70;
            c.call();
            return 0;
        });
        EXPECT_TRUE(WIFSIGNALED(confined) && WTERMSIG(confined) == SIGSYS) << confined;
    }
}

} // namespace
