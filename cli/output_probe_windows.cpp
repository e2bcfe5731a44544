#include "output_probe.h"

namespace cardbench::cli {

// A Windows pipe tells that its reader has gone only to a write (which
// fails with ERROR_NO_DATA), so the watch learns it at its next line.
int StandardOutputGone()
{
    return 0;
}

} // namespace cardbench::cli
