#include "new_thread.h"

#include <thread>

namespace cardbench {

// The driver's wait functions run on these threads and how much stack they
// need is unknown, so the thread gets the platform's default, not a guess.
void StartNewThread(void (*run)(void*), void* context)
{
    std::thread(run, context).detach();
}

} // namespace cardbench
