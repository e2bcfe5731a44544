/*
 * Hands events from a pushing thread to consumers through a bounded deque, with an Open, Failed or
 * Closed state beside it. Each change to either is made under one mutex, and the descriptor is
 * brought into line before that mutex is released. Pushes and endings then notify the condition
 * variable outside the lock. ReadyLocked is the one test behind both blocked waits and the
 * descriptor, so the two agree on when there is something to collect.
 */
#include "interrupt_queue.h"

#include <stdexcept>

namespace cardbench {

InterruptQueue::InterruptQueue(std::size_t capacity) : capacity_(capacity)
{
    if (capacity == 0)
        throw std::invalid_argument("an interrupt queue holds at least one event");
}

void InterruptQueue::Push(const InterruptEvent& event)
{
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Open)
            return;
        events_.push_back(event);
        if (events_.size() > capacity_) {
            // The loss count moves on with each drop. With capacity 2 and A, B queued, pushing C
            // drops A and gives B a count of 1; pushing D drops B and gives C 1 + 1 = 2. A
            // capacity of at least 1 means an event is left to carry it.
            const std::uint64_t lost = events_.front().droppedBefore + 1;
            events_.pop_front();
            events_.front().droppedBefore += lost;
        }
        UpdateDescriptorLocked();
    }
    // All: a waiter that only looks (AwaitReady) must not take the
    // one wake-up a waiter that takes needed.
    changed_.notify_all();
}

void InterruptQueue::Fail(std::uint32_t status)
{
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Open)
            return;
        // Queued events stay: Take hands them out first and reports the failure only once the
        // deque is empty.
        state_ = State::Failed;
        status_ = status;
        UpdateDescriptorLocked();
    }
    changed_.notify_all();
}

void InterruptQueue::Close()
{
    {
        std::lock_guard lock(mutex_);
        // Closing overrides an earlier failure, and since Push and Fail act only on an open queue,
        // nothing leaves this state again.
        state_ = State::Closed;
        events_.clear();
        UpdateDescriptorLocked();
    }
    changed_.notify_all();
}

bool InterruptQueue::WaitReadyLocked(std::unique_lock<std::mutex>& lock,
                                     std::optional<std::chrono::nanoseconds> timeout)
{
    const auto ready = [this] { return ReadyLocked(); };
    if (!timeout) {
        // The predicate is tested again after each wake-up, because another consumer may have
        // taken the event first.
        changed_.wait(lock, ready);
        return true;
    }
    // A deadline on the steady clock: a change of the wall clock neither
    // ends a wait early nor stretches it.
    return changed_.wait_until(lock, std::chrono::steady_clock::now() + *timeout, ready);
}

InterruptQueue::Taken InterruptQueue::Take(std::optional<std::chrono::nanoseconds> timeout)
{
    Taken taken;
    {
        std::unique_lock lock(mutex_);
        if (!WaitReadyLocked(lock, timeout))
            return taken;
        if (state_ == State::Closed) {
            taken.outcome = Outcome::Closed;
        } else if (!events_.empty()) {
            taken.outcome = Outcome::Event;
            taken.event = events_.front();
            events_.pop_front();
            UpdateDescriptorLocked();
        } else {
            taken.outcome = Outcome::Failed;
            taken.status = status_;
        }
    }
    return taken;
}

std::vector<InterruptEvent> InterruptQueue::Drain()
{
    std::lock_guard lock(mutex_);
    std::vector<InterruptEvent> events(events_.begin(), events_.end());
    events_.clear();
    // After a failure or a close the descriptor stays readable even with the deque empty.
    UpdateDescriptorLocked();
    return events;
}

bool InterruptQueue::AwaitReady(std::optional<std::chrono::nanoseconds> timeout)
{
    std::unique_lock lock(mutex_);
    return WaitReadyLocked(lock, timeout);
}

std::size_t InterruptQueue::Size() const
{
    std::lock_guard lock(mutex_);
    return events_.size();
}

int InterruptQueue::ReadyDescriptor()
{
    std::lock_guard lock(mutex_);
    if (!ready_) {
        ready_.emplace();
        // Events may have been queued, or the queue ended, before the descriptor existed, so it
        // has to catch up with the present state.
        UpdateDescriptorLocked();
    }
    return ready_->Descriptor();
}

void InterruptQueue::UpdateDescriptorLocked()
{
    if (!ready_)
        return;
    if (ReadyLocked())
        ready_->Set();
    else
        ready_->Clear();
}

} // namespace cardbench
