#include "detached_thread.h"

#include <thread>

namespace cardbench {

// The driver's wait functions run on these threads and how much stack they
// need is unknown, so the thread gets the platform's default, not a guess.
void StartDetachedThread(void (*body)(void*), void* context)
{
    std::thread(body, context).detach();
}

} // namespace cardbench
