#pragma once

#include <chrono>
#include <cstddef>

namespace cardbench {

// Runs body(context) on a thread of its own (made with the platform's usual
// stack: on Windows a 1 MB reserve, whatever the program's own default) and
// returns at once: nothing ever joins it, as a wait may stay blocked inside
// the driver library until the process ends. Once body returns, its thread
// is parked and runs the next body handed here instead of ending. Throws
// std::system_error if no parked thread is free and no new one can be made;
// body then never runs.
//
// On Windows a wait thread never ends, so none is ever in the middle of
// ending when the process exits: under wine a thread that ends at the moment
// the process exits can crash the exit (SIGSEGV in the C library's exit while
// the thread is in pthread_exit), turning a finished, passing run into a
// failing one. Threads blocked or parked at exit are harmless.
//
// Elsewhere a thread ending is harmless, and the pool does not keep the most
// threads a burst of waits ever needed at once for the rest of the day:
// kKeptParkedThreads of the parked threads stay, asleep until a body comes,
// and each one beyond them ends once it has been idle for
// kParkedThreadIdleEnd. A parked thread holds nothing of a wait's and is not
// blocked in the driver, so it can end cleanly.
void StartDetachedThread(void (*body)(void*), void* context);

#ifdef _WIN32
inline constexpr bool kParkedThreadsEnd = false;
#else
inline constexpr bool kParkedThreadsEnd = true;
#endif
inline constexpr std::size_t kKeptParkedThreads = 4;
inline constexpr std::chrono::seconds kParkedThreadIdleEnd{2};

// Threads parked now, ready for the next body, and threads made so far.
std::size_t ParkedWaitThreads();
std::size_t WaitThreadsStarted();

// How a wait gets its thread: StartDetachedThread, or a test's stand-in.
using ThreadStarter = void (*)(void (*body)(void*), void* context);

} // namespace cardbench
