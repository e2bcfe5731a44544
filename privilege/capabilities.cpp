/*
 * Reads and writes the calling thread's capability sets through the raw capget and capset system
 * calls. Changing one capability reads all the sets, edits one bit and writes them back, so the
 * others keep their values. The final drop writes empty sets, sets no_new_privs and the
 * non-dumpable flag, then reads the sets back to confirm the result.
 */
#include "capabilities.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lorvan::run {
namespace {

struct Sets {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

bool Get(Sets& sets)
{
    return syscall(SYS_capget, &sets.header, sets.data) == 0;
}

bool Set(Sets& sets)
{
    return syscall(SYS_capset, &sets.header, sets.data) == 0;
}

} // namespace

bool SetEffective(int capability, bool on)
{
    Sets sets;
    if (!Get(sets))
        return false;
    // The sets span two 32-bit words: capability 38 is bit 6 of data[1], capability 17 is bit 17
    // of data[0].
    auto& word = sets.data[capability / 32];
    const unsigned bit = 1u << (capability % 32);
    if (!(word.permitted & bit))
        return false;
    word.effective = on ? word.effective | bit : word.effective & ~bit;
    return Set(sets);
}

const char* DropAllCapabilities()
{
    for (int cap = 0; cap <= CAP_LAST_CAP + 32; ++cap) // beyond what this header knows, up to what the kernel says
        if (prctl(PR_CAPBSET_READ, cap, 0, 0, 0) == 1)
            prctl(PR_CAPBSET_DROP, cap, 0, 0, 0); // EPERM without CAP_SETPCAP: no_new_privs covers it
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0)
        return "cannot clear the ambient capabilities";
    // Its data starts as all zeros, so writing it without a Get first empties effective, permitted
    // and inheritable together.
    Sets none;
    if (!Set(none))
        return "cannot drop the capabilities";
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return "cannot set no_new_privs";
    // A credential change may make a process dumpable again on some kernels.
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        return "cannot stay non-dumpable";
    Sets now;
    if (!Get(now))
        return "cannot read the capabilities back";
    for (const auto& word : now.data)
        if (word.effective || word.permitted || word.inheritable)
            return "capabilities remain after dropping them";
    return "";
}

} // namespace lorvan::run
