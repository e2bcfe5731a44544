#pragma once

// The system calls lorvan-run's interrupt helper may make once it serves
// requests (intx_helper.h): a seccomp allow-list, so that a helper made to
// run code of someone else's could still do nothing but answer its socket
// and write the config files it already holds.

namespace lorvan::run {

// Confines the calling thread for good: any call outside the list kills the
// whole process (SIGSYS), and so does a call made through another system
// call ABI than this build's. Needs no_new_privs set (or CAP_SYS_ADMIN);
// false when the kernel refused the filter.
bool ConfineToHelperCalls();

} // namespace lorvan::run
