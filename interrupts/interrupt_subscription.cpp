/*
 * Keeps a thread looping in a blocking driver call and turns each successful return into a queued
 * event. Start gives the new thread a share of State, waits for it to publish its id, then for its
 * driver wait to be pending, and checks for an early failure. Data then flows from RunWaits
 * through the queue to the consumer calls, which check the process and pass straight on. Control
 * flows back through the closing flag, which the loop reads before and after each driver call.
 * State's mutex and the queue's own are taken one after the other, not nested.
 */
#include "interrupt_subscription.h"

#include <LORVAN.h>
#include <driver_wait_probe.h>
#include <new_thread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

namespace cardbench {

namespace {

using Clock = std::chrono::steady_clock;

// Raised just before a driver call and lowered just after it, outside any subscription's lock, so
// it can be read without reaching any State.
std::atomic<std::size_t> driverWaitsPending{0};

std::int64_t Nanoseconds(Clock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

const char* WaitFunction(bool data)
{
    return data ? "WaitForIRQData" : "WaitForIRQ";
}

} // namespace

// Shared by the subscription and its wait thread, so it lives until the later of the two lets go.
// The const members are set before the thread starts and are read without the mutex.
struct InterruptSubscription::State {
    State(std::int32_t card, bool data, std::size_t queueSize)
        : card(card), data(data), owner(getpid()), queue(queueSize)
    {
    }

    const std::int32_t card;
    const bool data;
    const pid_t owner; // the process whose thread waits
    InterruptQueue queue;

    // The wait thread's state, under mutex; changed tells each move.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    long threadId = 0;
    bool threadStarted = false;
    bool threadEnded = false;
    // Set in the same locked step that tests closing. Once closing is set and this is false, the
    // thread makes no further driver call.
    bool inDriver = false;
    bool closing = false;
    // Kept here as well as in the queue, so that Start can report an early failure without taking
    // anything from the queue.
    bool failed = false;
    std::uint32_t failedStatus = 0;
};

namespace {

using State = InterruptSubscription::State;

// Calls the driver again the moment each wait returns. Between two waits it
// only reads the clock, takes its own lock and pushes into the queue.
void RunWaits(State& state)
{
    {
        std::lock_guard lock(state.mutex);
        state.threadId = CurrentWaitThreadId();
        state.threadStarted = true;
    }
    state.changed.notify_all();

    std::uint64_t sequence = 0;
    std::optional<Clock::time_point> previousReturn;
    for (;;) {
        {
            std::lock_guard lock(state.mutex);
            if (state.closing)
                break;
            // Testing closing and setting inDriver under one lock leaves no gap in which Close
            // could be followed by a wait nobody sees as pending.
            state.inDriver = true;
        }
        ++driverWaitsPending;
        const Clock::time_point called = Clock::now();
        InterruptEvent event;
        const std::uint32_t status = state.data
            ? WaitForIRQData(state.card, static_cast<std::uint32_t>(event.data.size()), event.data.data())
            : WaitForIRQ(state.card);
        const Clock::time_point returned = Clock::now();
        --driverWaitsPending;
        bool closing = false;
        {
            std::lock_guard lock(state.mutex);
            state.inDriver = false;
            closing = state.closing;
            // A nonzero status from a wait that returns after Close is not recorded as a failure;
            // the subscription has already ended.
            if (!closing && status != 0) {
                state.failed = true;
                state.failedStatus = status;
            }
        }
        state.changed.notify_all();
        // The interrupt that ends a closed subscription's last wait has no
        // one to go to.
        if (closing)
            break;
        if (status != 0) {
            state.queue.Fail(status);
            break;
        }
        // Numbers count from 0 over the events pushed, before the queue decides what to drop, so
        // an overflow shows up as a gap in the numbers a consumer sees.
        event.sequence = sequence++;
        event.timestampNs = Nanoseconds(returned);
        event.hasData = state.data;
        if (!state.data)
            event.data = {};
        // The time spent outside the driver since the previous return, including that event's
        // push. If the last wait returned at 1000 ns and this one was called at 1400 ns, the gap
        // is 400; the first event has no earlier return and gets 0.
        event.rearmGapNs = previousReturn ? Nanoseconds(called) - Nanoseconds(*previousReturn) : 0;
        state.queue.Push(event);
        previousReturn = returned;
    }
    {
        std::lock_guard lock(state.mutex);
        state.threadEnded = true;
    }
    state.changed.notify_all();
}

// Takes over the heap-allocated shared_ptr and frees its holder before the loop starts, because
// the loop may block in the driver and not come back. The local copy keeps State alive for as long
// as the loop runs.
void RunWaitsThread(void* context)
{
    auto* handOver = static_cast<std::shared_ptr<State>*>(context);
    const std::shared_ptr<State> state = std::move(*handOver);
    delete handOver;
    RunWaits(*state);
}

} // namespace

DriverWaitFailed::DriverWaitFailed(std::uint32_t status, const char* function)
    : std::runtime_error(std::string(function) + " failed with status " + std::to_string(status)),
      status(status), function(function)
{
}

ForkedChild::ForkedChild()
    : std::logic_error("this interrupt subscription belongs to the parent process: a forked "
                       "child has no wait thread; start a new subscription in the child")
{
}

std::unique_ptr<InterruptSubscription> InterruptSubscription::Start(std::int32_t card,
                                                                    const Options& options)
{
    // A queue size of 0 throws here, before there is a thread to clean up after.
    auto state = std::make_shared<State>(card, options.data, options.queueSize);
    auto* handOver = new std::shared_ptr<State>(state);
    try {
        StartNewThread(&RunWaitsThread, handOver);
    } catch (...) {
        // No thread has taken the holder over when starting one fails, so it is still this
        // function's to free.
        delete handOver;
        throw;
    }
    // Made before the checks below, so that its destructor closes the subscription whenever one of
    // them throws. The constructor is private, which rules out make_unique.
    std::unique_ptr<InterruptSubscription> subscription(new InterruptSubscription(state));

    long threadId = 0;
    {
        std::unique_lock lock(state->mutex);
        // The id has to be known before the probe can be asked about that thread.
        state->changed.wait(lock, [&] { return state->threadStarted; });
        threadId = state->threadId;
    }
    if (!AwaitWaitsPending({threadId}, options.pendingLimit))
        throw std::runtime_error(std::string(WaitFunction(options.data)) + " on card " +
                                 std::to_string(card) + " was not pending in the driver after " +
                                 std::to_string(options.pendingLimit.count()) + " ms");
    // A thread seen ended stopped on a failed wait (the driver refused the
    // card, or the wait at once).
    {
        std::lock_guard lock(state->mutex);
        if (state->failed && state->threadEnded)
            throw DriverWaitFailed(state->failedStatus, WaitFunction(options.data));
    }
    return subscription;
}

InterruptSubscription::InterruptSubscription(std::shared_ptr<State> state) : state_(std::move(state)) {}

InterruptSubscription::~InterruptSubscription()
{
    Close();
}

// This and the next two getters read only values fixed at construction, so they take no lock and
// also work in a forked child.
std::int32_t InterruptSubscription::Card() const
{
    return state_->card;
}

bool InterruptSubscription::WithData() const
{
    return state_->data;
}

std::size_t InterruptSubscription::QueueSize() const
{
    return state_->queue.Capacity();
}

// Before any lock: in a forked child, a lock the parent's wait thread held
// at the fork stays locked for good.
void InterruptSubscription::CheckProcess() const
{
    if (getpid() != state_->owner)
        throw ForkedChild();
}

InterruptQueue::Taken InterruptSubscription::Take(std::optional<std::chrono::nanoseconds> timeout)
{
    CheckProcess();
    return state_->queue.Take(timeout);
}

std::vector<InterruptEvent> InterruptSubscription::Drain()
{
    CheckProcess();
    return state_->queue.Drain();
}

bool InterruptSubscription::AwaitReady(std::optional<std::chrono::nanoseconds> timeout)
{
    CheckProcess();
    return state_->queue.AwaitReady(timeout);
}

int InterruptSubscription::ReadyDescriptor()
{
    CheckProcess();
    return state_->queue.ReadyDescriptor();
}

// In a forked child there is nothing to close: the wait thread is the
// parent's, and so is the queue the child shares none of.
void InterruptSubscription::Close()
{
    if (getpid() != state_->owner)
        return;
    {
        // The flag goes first, so that by the time consumers see Closed the thread will not start
        // another wait. An event it is still about to push meets a closed queue and is discarded.
        std::lock_guard lock(state_->mutex);
        state_->closing = true;
    }
    state_->queue.Close();
}

bool InterruptSubscription::Closed() const
{
    CheckProcess();
    std::lock_guard lock(state_->mutex);
    // Tells of Close only: a subscription whose wait failed still reads false here until it is
    // closed.
    return state_->closing;
}

bool InterruptSubscription::DriverWaitPending() const
{
    CheckProcess();
    std::lock_guard lock(state_->mutex);
    return state_->inDriver;
}

bool InterruptSubscription::AwaitDriverWaitEnded(std::chrono::nanoseconds limit) const
{
    CheckProcess();
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_until(lock, Clock::now() + limit, [&] { return !state_->inDriver; });
}

bool InterruptSubscription::EndPendingWait(const std::function<void()>& kick,
                                           std::chrono::milliseconds limit,
                                           std::chrono::milliseconds kickInterval)
{
    CheckProcess();
    // Without closing first, the thread would call the driver again after the kick and the loop
    // would chase a new wait each time.
    Close();
    const Clock::time_point deadline = Clock::now() + limit;
    while (DriverWaitPending()) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return false;
        kick();
        // The pause is cut to the time left. With a limit of 50 ms, an interval of 20 ms and a
        // quick kick, kicks come at 0, 20 and 40 ms, the last pause is 10 ms, and a wait still
        // pending at 50 ms gives false. A limit of 0 gives false without a kick if a wait is
        // pending.
        AwaitDriverWaitEnded(std::min<Clock::duration>(kickInterval, deadline - now));
    }
    return true;
}

std::size_t InterruptSubscription::DriverWaitsPending()
{
    return driverWaitsPending.load();
}

} // namespace cardbench
