/*
 * Multiplies the second field of /proc/self/statm, a page count, by the page size; an unreadable
 * file gives 0.
 */
#include "resident_memory.h"

#include <unistd.h>

#include <fstream>

std::size_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t totalPages = 0;
    std::size_t residentPages = 0;
    statm >> totalPages >> residentPages;
    return residentPages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}
