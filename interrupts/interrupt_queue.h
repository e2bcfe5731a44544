#pragma once

// The events a subscription's wait thread caught, waiting for consumers.
//
// One producer (the wait thread) pushes; any number of consumer threads
// take, each event going to exactly one of them. Bounded: a push into a
// full queue drops the oldest event and adds it to the next one's
// droppedBefore, so a consumer always learns of a loss. The ready
// descriptor is readable exactly while an event is queued or the queue has
// ended, so a loop watching it wakes for either. It is made when first
// asked for: until then a push and a take make no system call of their own,
// which is two fewer on the way from the interrupt to the consumer.
//
// Every member takes the queue's lock only for its own duration and never
// calls out while holding it: a consumer that has to take another lock
// afterwards (Python's GIL) holds none of the queue's by then.

#include "interrupt_event.h"
#include "ready_descriptor.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace cardbench {

class InterruptQueue {
public:
    // What a take found.
    enum class Outcome {
        Event,    // event holds the oldest queued one
        TimedOut, // nothing came within the time given
        Failed,   // every queued event is taken and the wait thread stopped on status
        Closed,   // the subscription was closed; queued events are gone
    };
    struct Taken {
        Outcome outcome = Outcome::TimedOut;
        InterruptEvent event;
        std::uint32_t status = 0; // the driver's, for Failed
    };

    // capacity >= 1 (std::invalid_argument otherwise).
    explicit InterruptQueue(std::size_t capacity);

    std::size_t Capacity() const { return capacity_; }
    // Throws std::system_error when no descriptor can be made.
    int ReadyDescriptor();

    // The wait thread's side.
    void Push(const InterruptEvent& event);
    void Fail(std::uint32_t status);
    // Ends every take, now and later, with Closed.
    void Close();

    // Waits up to timeout (forever when empty) for an event; 0 polls.
    Taken Take(std::optional<std::chrono::nanoseconds> timeout);
    // Every queued event, oldest first, without waiting.
    std::vector<InterruptEvent> Drain();
    // Waits like Take but takes nothing: true once an event is queued or the
    // queue has failed or closed, false on time-out. For a loop that takes
    // on a thread of its own, so that a cancelled wait leaves the event.
    bool AwaitReady(std::optional<std::chrono::nanoseconds> timeout);
    std::size_t Size() const;

private:
    enum class State { Open, Failed, Closed };
    bool ReadyLocked() const { return !events_.empty() || state_ != State::Open; }
    bool WaitReadyLocked(std::unique_lock<std::mutex>& lock,
                         std::optional<std::chrono::nanoseconds> timeout);
    void UpdateDescriptorLocked();

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<InterruptEvent> events_;
    State state_ = State::Open;
    std::uint32_t status_ = 0;
    std::optional<cardbench::ReadyDescriptor> ready_; // guarded by mutex_
};

} // namespace cardbench
