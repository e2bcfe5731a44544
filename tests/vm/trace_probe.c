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
 *   trace-probe --adopted PROG ARGS starts PROG as a subreaper's child and
 *                                   attacks what it adopts (PROG started
 *                                   through lorvan-run: the interrupt helper)
 *   trace-probe --wait-any [COMM]   what wait(-1) gives it, then what is left
 *                                   of a child it did not start, or of
 *                                   lorvan-run's helper (named COMM), once
 *                                   killed
 *   trace-probe --empty-message     what a zero-length message on the
 *                                   helper's socket (or on a live
 *                                   socketpair of its own) brings back
 *   trace-probe --uio-map NODE      what it can map of a UIO node's map0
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
 * The probe is always the target's parent (for the helper, by adoption):
 * Yama's default scope lets a parent trace its children, so a refusal here
 * is the target's own doing. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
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

/* Parent and state of PID from /proc/PID/stat, and its name; 0 if gone. */
static int ProcessStat(pid_t pid, int* parent, char* state, char* comm, size_t comm_size)
{
    char path[64], line[512];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE* file = fopen(path, "r");
    if (!file)
        return 0;
    const int read_ok = fgets(line, sizeof line, file) != NULL;
    fclose(file);
    const char* open_paren = read_ok ? strchr(line, '(') : NULL;
    const char* after_name = read_ok ? strrchr(line, ')') : NULL;
    if (!open_paren || !after_name || sscanf(after_name, ") %c %d", state, parent) != 2)
        return 0;
    snprintf(comm, comm_size, "%.*s", (int)(after_name - open_paren - 1), open_paren + 1);
    return 1;
}

/* The first process (but skip) for which wanted(pid, parent, comm) holds. */
static pid_t FindProcess(pid_t skip, int (*wanted)(pid_t, int, const char*))
{
    DIR* proc = opendir("/proc");
    pid_t found = 0;
    for (struct dirent* entry; proc && !found && (entry = readdir(proc));) {
        const pid_t pid = atoi(entry->d_name);
        int parent = 0;
        char state = 0, comm[64];
        if (pid > 0 && pid != skip && ProcessStat(pid, &parent, &state, comm, sizeof comm) && wanted(pid, parent, comm))
            found = pid;
    }
    if (proc)
        closedir(proc);
    return found;
}

static int IsMyChild(pid_t pid, int parent, const char* comm)
{
    (void)pid;
    (void)comm;
    return parent == getpid();
}

/* lorvan-run's helper: a process named lorvan-run of this uid, in a
 * session of its own (the launcher itself becomes the program). */
static const char* helper_comm = "lorvan-run";
static int IsHelper(pid_t pid, int parent, const char* comm)
{
    (void)parent;
    struct stat st;
    char path[64];
    snprintf(path, sizeof path, "/proc/%d", (int)pid);
    return strcmp(comm, helper_comm) == 0 && getsid(pid) == pid && stat(path, &st) == 0 &&
           (st.st_uid == getuid() || st.st_uid == 0);
}

/* Starts PROG as a subreaper's child: what PROG leaves behind when its own
 * children end (lorvan-run's helper, forked twice) becomes the probe's
 * child, and is attacked once it sleeps, set up. */
static int Adopted(char** program)
{
    if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0)
        return perror("PR_SET_CHILD_SUBREAPER"), 1;
    const pid_t direct = fork();
    if (direct == 0) {
        execv(program[0], program);
        _exit(127);
    }
    if (direct < 0)
        return perror("fork"), 1;
    pid_t adopted = 0;
    for (int settled = 0, i = 0; settled < 20 && i < 500; ++i) {
        usleep(10 * 1000);
        adopted = FindProcess(direct, IsMyChild);
        int parent = 0;
        char state = 0, comm[64];
        settled = adopted && ProcessStat(adopted, &parent, &state, comm, sizeof comm) && state == 'S' ? settled + 1 : 0;
    }
    if (adopted) {
        Attack(adopted);
    } else {
        printf("nothing adopted\n");
    }
    while (waitpid(-1, NULL, 0) > 0 || errno == EINTR) {
    }
    return 0;
}

/* What wait(-1) gives a program, and what is left of another process that
 * ends under it: the first child it did not fork itself, else lorvan-run's
 * helper. */
static int WaitAny(void)
{
    pid_t other = FindProcess(0, IsMyChild);
    if (!other)
        other = FindProcess(0, IsHelper);
    int parent = 0;
    char state = 0, comm[64] = "";
    if (other && ProcessStat(other, &parent, &state, comm, sizeof comm))
        printf("other: %d (%s) %s\n", (int)other, comm, parent == getpid() ? "child" : "not-child");
    else
        printf("other: none\n");
    const pid_t own = fork();
    if (own == 0)
        _exit(0);
    usleep(200 * 1000);
    for (;;) {
        const pid_t got = waitpid(-1, NULL, WNOHANG);
        if (got == own) {
            printf("wait: own child reaped\n");
            continue;
        }
        if (got > 0) {
            printf("wait: reaped %d, not its own\n", (int)got);
            continue;
        }
        if (got == 0)
            printf("wait: blocks on a running child it did not start\n");
        else
            printf("wait: %s\n", errno == ECHILD ? "ECHILD" : strerror(errno));
        break;
    }
    if (!other)
        return 0;
    kill(other, SIGKILL);
    const char* after = "not ended";
    for (int i = 0; i < 100; ++i) {
        usleep(20 * 1000);
        if (!ProcessStat(other, &parent, &state, comm, sizeof comm)) {
            after = "gone";
            break;
        }
        if (state == 'Z')
            after = parent == getpid() ? "zombie, its child" : "zombie";
    }
    printf("after kill: %s\n", after);
    return 0;
}

/* A zero-length message on the helper's socket (LORVAN_INTX_HELPER), or
 * without it on a socketpair of its own whose other end stays open: what
 * comes back within 2 s. "recv: N bytes" / "recv: nothing within 2 s". */
static int EmptyMessage(void)
{
    const char* named = getenv("LORVAN_INTX_HELPER");
    int ends[2] = {-1, -1};
    int fd = named ? atoi(named) : -1;
    if (!named) {
        if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0)
            return perror("socketpair"), 1;
        fd = ends[0];
        if (send(ends[1], "", 0, 0) != 0) /* the other end sends it */
            return perror("send"), 1;
    } else if (send(fd, "", 0, MSG_NOSIGNAL) != 0) {
        return perror("send"), 1;
    }
    struct pollfd ready = {fd, POLLIN, 0};
    char answer[16];
    if (poll(&ready, 1, 2000) != 1) {
        printf("recv: nothing within 2 s\n");
        return 0;
    }
    const ssize_t n = recv(fd, answer, sizeof answer, 0);
    if (n < 0)
        printf("recv: %s\n", strerror(errno));
    else if (n >= 5)
        printf("recv: %d bytes, answer %d\n", (int)n, answer[4]);
    else
        printf("recv: %d bytes\n", (int)n);
    return 0;
}

/* What a member can do with a card's UIO node: map its first memory map
 * read-only and read a word; map it writable; open the node for writing.
 * "map0 read: worked (value)", "map0 write: refused (...)", ... */
static int UioMap(const char* node)
{
    const long page = sysconf(_SC_PAGESIZE);
    const int fd = open(node, O_RDONLY);
    Report("open read-only", fd >= 0, errno, "");
    if (fd >= 0) {
        volatile const unsigned* map = mmap(NULL, (size_t)page, PROT_READ, MAP_SHARED, fd, 0);
        char got[32] = "";
        if (map != MAP_FAILED)
            snprintf(got, sizeof got, "%08X", map[0]);
        Report("map0 read", map != MAP_FAILED, errno, got);
        if (map != MAP_FAILED)
            munmap((void*)map, (size_t)page);
        void* writable = mmap(NULL, (size_t)page, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        Report("map0 write", writable != MAP_FAILED, errno, "mapped writable");
        if (writable != MAP_FAILED)
            munmap(writable, (size_t)page);
        close(fd);
    }
    const int rw = open(node, O_RDWR);
    Report("open read-write", rw >= 0, errno, "");
    if (rw >= 0) {
        void* writable = mmap(NULL, (size_t)page, PROT_READ | PROT_WRITE, MAP_SHARED, rw, 0);
        Report("map0 write, read-write node", writable != MAP_FAILED, errno, "mapped writable");
        if (writable != MAP_FAILED)
            munmap(writable, (size_t)page);
        close(rw);
    }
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
    if (argc >= 3 && strcmp(argv[1], "--adopted") == 0)
        return Adopted(argv + 2);
    if ((argc == 2 || argc == 3) && strcmp(argv[1], "--wait-any") == 0) {
        if (argc == 3)
            helper_comm = argv[2];
        return WaitAny();
    }
    if (argc == 2 && strcmp(argv[1], "--empty-message") == 0)
        return EmptyMessage();
    if (argc == 3 && strcmp(argv[1], "--uio-map") == 0)
        return UioMap(argv[2]);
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
    fprintf(stderr, "usage: trace-probe --own | --adopted PROGRAM [ARGS...] | --wait-any [COMM] | --empty-message | --uio-map NODE | --fds | [--as UID] --launch COMM PROGRAM [ARGS...]\n");
    return 2;
}
