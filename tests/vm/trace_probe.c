/* trace-probe: tries, as whoever runs it, to reach into another process the
 * way a debugger would, and reports each attempt on one line:
 *
 *   ATTACK: worked (what it got)
 *   ATTACK: refused (the error)      the kernel's access check said no
 *   ATTACK: failed (the error)       anything else
 *
 * for the attacks pidfd_getfd, /proc/PID/fd, /proc/PID/mem, PTRACE_ATTACH,
 * PTRACE_SEIZE and process_vm_readv, then "dumpable: yes|no" from the owner
 * of /proc/PID/status (the kernel gives a non-dumpable process's files to
 * root).
 *
 *   trace-probe --own               a plain child of its own, holding a file
 *                                   open: every attack must work on it
 *   trace-probe --children          each of its children (started through
 *                                   lorvan-run: the interrupt helper)
 *   trace-probe --fds               its own descriptors, "N TARGET" each, and
 *                                   "helper N" from LORVAN_INTX_HELPER
 *   trace-probe [--as UID] --launch COMM PROG ARGS
 *                                   starts PROG with standard error into a
 *                                   full pipe, attacks it (once it runs as
 *                                   COMM) while its first message waits
 *                                   there, then lets it go; with --as, root
 *                                   starts PROG (setpriv, say) and then
 *                                   becomes UID to attack it
 *
 * The probe is always the target's parent: Yama's default scope lets a
 * parent trace its children, so a refusal here is the target's own doing. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kMaxFd = 256 };

static void Report(const char* attack, int worked, int error, const char* got)
{
    if (worked)
        printf("%s: worked (%s)\n", attack, got);
    else if (error == EPERM || error == EACCES)
        printf("%s: refused (%s)\n", attack, strerror(error));
    else
        printf("%s: failed (%s)\n", attack, strerror(error));
}

/* The first mapping's start, if /proc/PID/maps may be read; else a guess
 * (an access check refuses before it looks at the address). */
static unsigned long SomeAddress(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/maps", (int)pid);
    FILE* maps = fopen(path, "r");
    unsigned long address = 0x400000;
    if (maps) {
        if (fscanf(maps, "%lx", &address) != 1)
            address = 0x400000;
        fclose(maps);
    }
    return address;
}

static void TryPidfdGetfd(pid_t pid)
{
    const int pidfd = (int)syscall(SYS_pidfd_open, pid, 0);
    if (pidfd < 0) {
        Report("pidfd_getfd", 0, errno, "");
        return;
    }
    int error = EBADF;
    for (int fd = 0; fd < kMaxFd; ++fd) {
        const int taken = (int)syscall(SYS_pidfd_getfd, pidfd, fd, 0);
        if (taken >= 0) {
            char got[64];
            snprintf(got, sizeof got, "took its descriptor %d", fd);
            close(taken);
            close(pidfd);
            Report("pidfd_getfd", 1, 0, got);
            return;
        }
        error = errno;
        if (error != EBADF)
            break;
    }
    close(pidfd);
    Report("pidfd_getfd", 0, error, "");
}

static void TryProcFd(pid_t pid)
{
    int error = ENOENT;
    for (int fd = 0; fd < kMaxFd; ++fd) {
        char path[64];
        snprintf(path, sizeof path, "/proc/%d/fd/%d", (int)pid, fd);
        const int opened = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (opened >= 0) {
            char got[96];
            snprintf(got, sizeof got, "opened %s", path);
            close(opened);
            Report("/proc/PID/fd", 1, 0, got);
            return;
        }
        error = errno;
        if (error != ENOENT && error != ENXIO) /* ENXIO: a socket cannot be opened this way */
            break;
    }
    Report("/proc/PID/fd", 0, error, "");
}

static void TryProcMem(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/mem", (int)pid);
    const int mem = open(path, O_RDONLY | O_CLOEXEC);
    if (mem < 0) {
        Report("/proc/PID/mem", 0, errno, "");
        return;
    }
    unsigned char bytes[8];
    const ssize_t n = pread(mem, bytes, sizeof bytes, (off_t)SomeAddress(pid));
    const int error = errno;
    close(mem);
    if (n > 0)
        Report("/proc/PID/mem", 1, 0, "read its memory");
    else
        Report("/proc/PID/mem", 0, n == 0 ? EIO : error, "");
}

static void TryProcessVmReadv(pid_t pid)
{
    unsigned char bytes[8];
    struct iovec local = {bytes, sizeof bytes};
    struct iovec remote = {(void*)SomeAddress(pid), sizeof bytes};
    const ssize_t n = process_vm_readv(pid, &local, 1, &remote, 1, 0);
    Report("process_vm_readv", n > 0, errno, "read its memory");
}

/* Stops the tracee, then lets it go on as it was. */
static void Detach(pid_t pid)
{
    int status;
    waitpid(pid, &status, __WALL);
    ptrace(PTRACE_DETACH, pid, 0, 0);
}

static void TryPtrace(pid_t pid, int seize)
{
    const char* attack = seize ? "PTRACE_SEIZE" : "PTRACE_ATTACH";
    if (ptrace(seize ? PTRACE_SEIZE : PTRACE_ATTACH, pid, 0, 0) != 0) {
        Report(attack, 0, errno, "");
        return;
    }
    if (seize)
        ptrace(PTRACE_INTERRUPT, pid, 0, 0);
    Detach(pid);
    Report(attack, 1, 0, "traced it");
}

static void TryDumpable(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    struct stat st;
    if (stat(path, &st) != 0) {
        printf("dumpable: unknown (%s)\n", strerror(errno));
        return;
    }
    /* Its processes' files are owned by its effective uid; a non-dumpable
     * one's by root. */
    printf("dumpable: %s (%s owned by uid %u)\n", st.st_uid == 0 && geteuid() != 0 ? "no" : "yes", path,
           (unsigned)st.st_uid);
}

static void Attack(pid_t pid)
{
    char path[64], comm[64] = "";
    snprintf(path, sizeof path, "/proc/%d/comm", (int)pid);
    FILE* file = fopen(path, "r");
    if (file) {
        if (!fgets(comm, sizeof comm, file))
            comm[0] = '\0';
        comm[strcspn(comm, "\n")] = '\0';
        fclose(file);
    }
    printf("target %d (%s)\n", (int)pid, comm);
    TryPidfdGetfd(pid);
    TryProcFd(pid);
    TryProcMem(pid);
    TryPtrace(pid, 0);
    TryPtrace(pid, 1);
    TryProcessVmReadv(pid);
    TryDumpable(pid);
    fflush(stdout);
}

static int OwnChild(void)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (open("/proc/self/exe", O_RDONLY) < 0) /* a file to take */
            _exit(1);
        for (;;)
            pause();
    }
    if (pid < 0)
        return perror("fork"), 1;
    usleep(100 * 1000);
    Attack(pid);
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
    return 0;
}

static int Children(void)
{
    DIR* proc = opendir("/proc");
    if (!proc)
        return perror("/proc"), 1;
    int found = 0;
    for (struct dirent* entry; (entry = readdir(proc));) {
        const int pid = atoi(entry->d_name);
        if (pid <= 0)
            continue;
        char path[64], stat_line[512];
        snprintf(path, sizeof path, "/proc/%d/stat", pid);
        FILE* file = fopen(path, "r");
        if (!file)
            continue;
        const int read_ok = fgets(stat_line, sizeof stat_line, file) != NULL;
        fclose(file);
        const char* after_name = read_ok ? strrchr(stat_line, ')') : NULL;
        int parent = 0;
        if (after_name && sscanf(after_name, ") %*c %d", &parent) == 1 && parent == getpid()) {
            Attack(pid);
            found = 1;
        }
    }
    closedir(proc);
    if (!found)
        printf("no children\n");
    return 0;
}

static int OwnDescriptors(void)
{
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        return perror("/proc/self/fd"), 1;
    for (struct dirent* entry; (entry = readdir(fds));) {
        if (entry->d_name[0] == '.' || atoi(entry->d_name) == dirfd(fds))
            continue;
        char path[300], target[256];
        snprintf(path, sizeof path, "/proc/self/fd/%s", entry->d_name);
        const ssize_t n = readlink(path, target, sizeof target - 1);
        target[n > 0 ? n : 0] = '\0';
        printf("%s %s\n", entry->d_name, target);
    }
    closedir(fds);
    const char* helper = getenv("LORVAN_INTX_HELPER");
    printf("helper %s\n", helper ? helper : "none");
    return 0;
}

static char StateOf(pid_t pid)
{
    char path[64], line[512];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE* file = fopen(path, "r");
    if (!file)
        return '?';
    const int read_ok = fgets(line, sizeof line, file) != NULL;
    fclose(file);
    const char* after_name = read_ok ? strrchr(line, ')') : NULL;
    return after_name && after_name[1] == ' ' ? after_name[2] : '?';
}

static int Launch(const char* comm_wanted, char** argv, uid_t as)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return perror("pipe"), 1;
    /* Fill the pipe: the program's first write to standard error blocks. */
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    static char filler[4096];
    size_t filled = 0;
    for (ssize_t n; (n = write(ends[1], filler, sizeof filler)) > 0;)
        filled += (size_t)n;
    fcntl(ends[1], F_SETFL, 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(ends[1], 2);
        execvp(argv[0], argv);
        _exit(127);
    }
    if (pid < 0)
        return perror("fork"), 1;
    close(ends[1]);
    if (as != (uid_t)-1 && setresuid(as, as, as) != 0)
        return perror("setresuid"), 1;
    /* Blocked: asleep for a while on end, as the program named (past its
     * execve, or every execve through a program like setpriv). */
    int asleep = 0;
    for (int i = 0; i < 500 && asleep < 20; ++i) {
        char path[64], comm[64] = "";
        snprintf(path, sizeof path, "/proc/%d/comm", (int)pid);
        FILE* file = fopen(path, "r");
        if (file) {
            if (!fgets(comm, sizeof comm, file))
                comm[0] = '\0';
            fclose(file);
        }
        comm[strcspn(comm, "\n")] = '\0';
        asleep = strncmp(comm, comm_wanted, 15) == 0 && StateOf(pid) == 'S' ? asleep + 1 : 0;
        usleep(10 * 1000);
    }
    if (asleep < 20) {
        printf("launch: %s never waited on its standard error\n", argv[0]);
        kill(pid, SIGKILL);
    } else {
        Attack(pid);
    }
    /* Let it go: drain the filler, then pass its messages on. */
    char buffer[4096];
    size_t skipped = 0;
    ssize_t n;
    while ((n = read(ends[0], buffer, sizeof buffer)) > 0) {
        size_t skip = skipped < filled ? filled - skipped : 0;
        if (skip > (size_t)n)
            skip = (size_t)n;
        skipped += skip;
        if ((size_t)n > skip)
            printf("launch: said: %.*s", (int)((size_t)n - skip), buffer + skip);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    printf("launch: exit %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}

int main(int argc, char** argv)
{
    setvbuf(stdout, NULL, _IOLBF, 0);
    if (argc == 2 && strcmp(argv[1], "--own") == 0)
        return OwnChild();
    if (argc == 2 && strcmp(argv[1], "--children") == 0)
        return Children();
    if (argc == 2 && strcmp(argv[1], "--fds") == 0)
        return OwnDescriptors();
    uid_t as = (uid_t)-1;
    if (argc >= 3 && strcmp(argv[1], "--as") == 0) {
        as = (uid_t)atoi(argv[2]);
        argc -= 2;
        argv += 2;
    }
    if (argc >= 4 && strcmp(argv[1], "--launch") == 0)
        return Launch(argv[2], argv + 3, as);
    fprintf(stderr, "usage: trace-probe --own | --children | --fds | [--as UID] --launch COMM PROGRAM [ARGS...]\n");
    return 2;
}
