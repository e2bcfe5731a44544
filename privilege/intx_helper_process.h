#pragma once

// Starting lorvan-run's interrupt helper (intx_helper.h) as a process of
// its own: no child of the program, its own session, no ports, no
// capability, no descriptor but its socket and the config files, only the
// system calls of helper_confinement.h, and untraceable for its whole life,
// since it runs as the caller's uid while holding files that the caller may
// not open itself.

#include "intx_helper.h"

#include <vector>

namespace lorvan::run {

// Forks the helper for the opened config files and closes them here, on
// every path, success or not; returns the caller's end of the helper's socket (kept across execve), or
// -1 with the reason said on standard error.
int StartIntxHelper(const std::vector<OpenConfig>& configs);

// Closes every descriptor from 3 up but those in keep: with close_range, or
// one by one on a kernel without it.
void CloseAllFrom3But(std::vector<int> keep);

} // namespace lorvan::run
