#pragma once

namespace cardbench {

// Starts body(arg) on a new detached thread. Nothing ever joins it: a wait
// thread may stay blocked inside the driver library until the process ends.
// Throws std::system_error if the system cannot make the thread; body is then
// never called.
void StartDetachedThread(void* (*body)(void*), void* arg);

// Gives the calling thread a name for debuggers and ps (at most 15 characters).
void NameThisThread(const char* name);

// For tests: the next StartDetachedThread fails with this errno value.
void FailNextThreadStartForTesting(int error);

} // namespace cardbench
