#include "helper_confinement.h"

#include <cstddef>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <vector>

namespace lorvan::run {
namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__i386__)
constexpr unsigned kArch = AUDIT_ARCH_I386;
#else
#error "lorvan-run's helper filter knows only x86"
#endif

// What ServeIntxRequests and what it calls need, read from its code (every
// wait the QEMU rig serves runs under this filter, on each kernel): the
// socket, the poll that tells a zero-length message from the program's end,
// the driver link, the config file, the allocator, the end. Where glibc may
// pick either of two calls, both are listed.
constexpr int kAllowed[] = {
    SYS_recvfrom, SYS_sendto, SYS_poll,   SYS_ppoll,  SYS_readlink, SYS_readlinkat,
    SYS_pread64,  SYS_pwrite64, SYS_brk,  SYS_mmap,   SYS_munmap,   SYS_exit,
    SYS_exit_group, SYS_rt_sigreturn, SYS_restart_syscall,
#if defined(__i386__)
    SYS_mmap2, SYS_socketcall,
#endif
};

sock_filter Statement(unsigned short code, unsigned k)
{
    return BPF_STMT(code, k);
}

sock_filter Jump(unsigned short code, unsigned k, unsigned char ifTrue, unsigned char ifFalse)
{
    return BPF_JUMP(code, k, ifTrue, ifFalse);
}

} // namespace

bool ConfineToHelperCalls()
{
    std::vector<sock_filter> program{
        Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        Jump(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        Statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#if defined(__x86_64__)
        // x32 calls carry the same arch with this bit set in the number.
        Jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1),
        Statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
#endif
    };
    for (int call : kAllowed) {
        program.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
        program.push_back(Statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }
    program.push_back(Statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) == 0;
}

} // namespace lorvan::run
