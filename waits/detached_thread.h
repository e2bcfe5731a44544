#pragma once

namespace cardbench {

// Starts body(context) on a new thread with the platform's usual stack (on
// Windows a 1 MB reserve, whatever the program's own default) and detaches
// it: nothing ever joins it, as a wait thread may stay blocked inside the
// driver library until the process ends. Throws
// std::system_error if no thread can be made; body then never runs.
void StartDetachedThread(void (*body)(void*), void* context);

// How a wait gets its thread: StartDetachedThread, or a test's stand-in.
using ThreadStarter = void (*)(void (*body)(void*), void* context);

} // namespace cardbench
