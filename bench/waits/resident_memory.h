#pragma once

#include <cstddef>

// The process's resident set size in bytes, from /proc/self/statm.
std::size_t ResidentBytes();
