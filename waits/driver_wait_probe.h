#pragma once

// Whether a wait thread is pending inside the driver library. A wait only
// catches an interrupt raised after the driver has it pending, and the
// driver's functions give no sign of that. Where the system shows what a
// thread is doing, a wait thread that sleeps inside the kernel (on Linux,
// a system call number in /proc/self/task/TID/syscall, seen on two looks in
// a row) is pending: the driver blocks it there until the interrupt. Where
// the system shows nothing (the card maker's DLL on Windows), the caller
// can only give the waits a moment.

#include <chrono>
#include <vector>

namespace cardbench {

// The calling thread as AwaitWaitsAsleep knows it; 0 where there is no sign.
long CurrentWaitThreadId();

enum class Asleep { All, TimedOut, NoSign };

// Returns All once every thread of ids is asleep in the kernel on two looks
// in a row, or has ended; TimedOut when limit passes first; NoSign where
// the system cannot tell (or an id is 0).
Asleep AwaitWaitsAsleep(const std::vector<long>& ids, std::chrono::milliseconds limit);

// True once every wait of ids is asleep in the driver, or, where the system
// cannot tell, after a moment (20 ms) given to waits whose threads are about
// to call the driver; false when limit passes first.
bool AwaitWaitsPending(const std::vector<long>& ids, std::chrono::milliseconds limit);

} // namespace cardbench
