#pragma once

// An interrupt subscription on one card: while it lives, one driver wait
// (WaitForIRQ, or WaitForIRQData for the three data bytes) is pending at
// all times, so no interrupt is missed between a consumer's calls.
//
// The protocol:
// - Start makes the wait thread and returns once its first driver wait is
//   pending (on Linux, seen asleep in the kernel by the driver wait probe).
// - The wait thread calls the driver, and the moment the wait returns
//   queues the interrupt and calls it again. It takes only the queue's lock
//   and the subscription's own, each briefly, and nothing of its consumers.
// - Consumers take from the queue (interrupt_queue.h) from any thread.
// - A driver wait cannot be cancelled. Close stops the re-arming, but the
//   wait then pending stays in the driver until one more interrupt (another
//   program's wait on the card meanwhile gets status 14). EndPendingWait
//   raises the interrupt through a caller's kick until that wait returns;
//   DriverWaitsPending counts those still in the driver, process-wide.
// - The wait thread is never joined: it may be blocked in the driver for
//   good. It owns a share of the state and ends after its last wait.
// - After fork() the child has no wait thread: its consumer calls throw
//   ForkedChild, taking no lock a parent's thread may have held. The
//   parent's subscription goes on.

#include "interrupt_queue.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace cardbench {

// The driver ended a wait with a nonzero status before Start saw it pending.
class DriverWaitFailed : public std::runtime_error {
public:
    DriverWaitFailed(std::uint32_t status, const char* function);
    std::uint32_t status;
    const char* function; // "WaitForIRQ" or "WaitForIRQData"
};

// A subscription used in a process forked from the one that started it.
class ForkedChild : public std::logic_error {
public:
    ForkedChild();
};

class InterruptSubscription {
public:
    struct Options {
        bool data = false;            // WaitForIRQData: the three bytes too
        std::size_t queueSize = 1024; // events kept before the oldest is dropped
        // Longer than any driver takes to set up its first wait: a wait not
        // pending after this makes Start fail.
        std::chrono::milliseconds pendingLimit = std::chrono::seconds(10);
    };

    // Throws DriverWaitFailed, std::invalid_argument (queueSize 0),
    // std::system_error (no thread or descriptor) and std::runtime_error
    // (not pending within pendingLimit; the subscription is then closed).
    static std::unique_ptr<InterruptSubscription> Start(std::int32_t card, const Options& options);
    ~InterruptSubscription(); // closes

    InterruptSubscription(const InterruptSubscription&) = delete;
    InterruptSubscription& operator=(const InterruptSubscription&) = delete;

    std::int32_t Card() const;
    bool WithData() const;
    std::size_t QueueSize() const;

    // The consumers, for any thread; each throws ForkedChild in a forked
    // child. A timeout applies to the queue only: no driver wait is ever
    // left behind by one. Empty means no limit; 0 polls.
    InterruptQueue::Taken Take(std::optional<std::chrono::nanoseconds> timeout);
    std::vector<InterruptEvent> Drain();
    bool AwaitReady(std::optional<std::chrono::nanoseconds> timeout);
    // Readable while an event is queued, or once Take would not block.
    int ReadyDescriptor();

    // Stops re-arming and ends every take with Closed. The last driver wait
    // stays pending until the next interrupt.
    void Close();
    bool Closed() const;
    // Whether this subscription's wait thread is in the driver now.
    bool DriverWaitPending() const;
    // Waits up to limit for the driver wait to return; true once none is pending.
    bool AwaitDriverWaitEnded(std::chrono::nanoseconds limit) const;
    // Closes, then calls kick (which should raise the card's interrupt, e.g.
    // by a port write), again every kickInterval, until the driver wait has
    // returned or limit has passed. kick runs with no lock held. True once
    // no wait of this subscription is pending.
    bool EndPendingWait(const std::function<void()>& kick, std::chrono::milliseconds limit,
                        std::chrono::milliseconds kickInterval = std::chrono::milliseconds(20));

    // Driver waits of every subscription in this process still in the
    // driver, closed subscriptions' last waits included.
    static std::size_t DriverWaitsPending();

    struct State;

private:
    explicit InterruptSubscription(std::shared_ptr<State> state);
    void CheckProcess() const;

    std::shared_ptr<State> state_;
};

} // namespace cardbench
