// The queue by itself, as values: what each take finds, what a full queue
// drops and says, and the ready descriptor following the queue.

#include <interrupt_queue.h>

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <stdexcept>
#include <thread>
#include <vector>

using cardbench::InterruptEvent;
using cardbench::InterruptQueue;
using namespace std::chrono_literals;
using Outcome = InterruptQueue::Outcome;

namespace {

// Pushes numbered events into an InterruptQueue and checks what Take, Drain and the ready
// descriptor then show. The sequence number identifies an event, so a test can tell which ones
// survived a full queue, and droppedBefore tells how many were lost ahead of it. Fail lets queued
// events out before its status is reported, whereas Close discards them. Two tests add consumer
// threads, one to end a blocked take and one to share events among several takers.
InterruptEvent Numbered(std::uint64_t sequence)
{
    InterruptEvent event;
    event.sequence = sequence;
    return event;
}

// Polls with a zero time-out, so it samples the state without waiting and takes nothing from the
// queue. The mask matters because poll() also returns 1 for error conditions that were not asked
// for.
bool Readable(InterruptQueue& queue)
{
    pollfd watched{queue.ReadyDescriptor(), POLLIN, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLIN);
}

TEST(InterruptQueue, FullQueueDropsTheOldestAndTheNextEventCountsThem)
{
    struct Case {
        std::size_t capacity;
        std::uint64_t pushed;
        std::vector<std::uint64_t> kept;    // sequences drained
        std::vector<std::uint64_t> dropped; // each one's droppedBefore
    };
    // With capacity 2 and five pushes, events 0 to 2 are pushed out and 3 and 4 stay. Event 3
    // carries all three drops and event 4 none. The second row fills the queue exactly, which
    // drops nothing.
    const Case cases[] = {
        {4, 3, {0, 1, 2}, {0, 0, 0}},
        {4, 4, {0, 1, 2, 3}, {0, 0, 0, 0}},
        {2, 5, {3, 4}, {3, 0}},
        {1, 6, {5}, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity * 100 + c.pushed);
        InterruptQueue queue(c.capacity);
        for (std::uint64_t i = 0; i < c.pushed; ++i)
            queue.Push(Numbered(i));
        std::vector<std::uint64_t> kept, dropped;
        for (const InterruptEvent& event : queue.Drain()) {
            kept.push_back(event.sequence);
            dropped.push_back(event.droppedBefore);
        }
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(dropped, c.dropped);
    }
}

TEST(InterruptQueue, DropsAccumulateUntilAnEventIsTaken)
{
    InterruptQueue queue(2);
    for (std::uint64_t i = 0; i < 4; ++i) // 0 and 1 dropped
        queue.Push(Numbered(i));
    const auto first = queue.Take(0ns);
    ASSERT_EQ(first.outcome, Outcome::Event);
    EXPECT_EQ(first.event.sequence, 2u);
    EXPECT_EQ(first.event.droppedBefore, 2u);
    // The queue still holds 3. Event 4 fills it, 5 pushes out 3 and 6 pushes out 4. The next event
    // reports 2 and not 4, because the first take already accounted for the earlier drops.
    for (std::uint64_t i = 4; i < 7; ++i) // 3 and 4 dropped
        queue.Push(Numbered(i));
    const auto next = queue.Take(0ns);
    EXPECT_EQ(next.event.sequence, 5u);
    EXPECT_EQ(next.event.droppedBefore, 2u);
}

TEST(InterruptQueue, TakeOutcomesAndTheDescriptorReadableExactlyWhileTakeWouldNotBlock)
{
    InterruptQueue queue(8);
    EXPECT_FALSE(Readable(queue));
    EXPECT_EQ(queue.Take(0ns).outcome, Outcome::TimedOut);

    queue.Push(Numbered(0));
    queue.Push(Numbered(1));
    EXPECT_TRUE(Readable(queue));
    EXPECT_EQ(queue.Take(0ns).event.sequence, 0u);
    EXPECT_TRUE(Readable(queue));
    // A take without a time limit returns at once here because event 1 is queued; if that event
    // were lost, the test would hang.
    EXPECT_EQ(queue.Take(std::nullopt).event.sequence, 1u);
    EXPECT_FALSE(Readable(queue));

    // A failed wait thread: the queued events first, then the status.
    queue.Push(Numbered(2));
    queue.Fail(14);
    queue.Push(Numbered(3)); // nothing comes after the failure
    EXPECT_EQ(queue.Take(0ns).event.sequence, 2u);
    EXPECT_TRUE(Readable(queue));
    // Taken twice because a failure is not used up by the take that reports it: every later take
    // gets the same status until the queue is closed.
    for (int i = 0; i < 2; ++i) {
        const auto failed = queue.Take(std::nullopt);
        EXPECT_EQ(failed.outcome, Outcome::Failed);
        EXPECT_EQ(failed.status, 14u);
    }
    // Closing overrides the earlier failure, so the outcome changes from Failed to Closed. The
    // descriptor stays readable, which lets a poll loop wake up and find out.
    queue.Close();
    EXPECT_EQ(queue.Take(std::nullopt).outcome, Outcome::Closed);
    EXPECT_TRUE(Readable(queue));
    EXPECT_TRUE(queue.AwaitReady(std::nullopt));
}

// The descriptor is made at its first use: it starts in the queue's state,
// whatever came before, and follows it from then on.
TEST(InterruptQueue, ADescriptorFirstAskedForLateStartsInTheQueuesState)
{
    InterruptQueue queued(8);
    queued.Push(Numbered(0));
    EXPECT_TRUE(Readable(queued));
    EXPECT_EQ(queued.Take(0ns).outcome, Outcome::Event);
    EXPECT_FALSE(Readable(queued));

    // An event has come and gone before the descriptor exists, so it must start unreadable: what
    // counts is the queue's present state, not its past pushes.
    InterruptQueue taken(8);
    taken.Push(Numbered(0));
    EXPECT_EQ(taken.Take(0ns).outcome, Outcome::Event);
    EXPECT_FALSE(Readable(taken));
    taken.Push(Numbered(1));
    EXPECT_TRUE(Readable(taken));

    InterruptQueue failed(8);
    failed.Fail(6);
    EXPECT_TRUE(Readable(failed));
}

TEST(InterruptQueue, CloseDropsQueuedEventsAndEndsABlockedTake)
{
    InterruptQueue queue(8);
    InterruptQueue::Taken taken;
    std::thread consumer([&] { taken = queue.Take(std::nullopt); });
    // Gives the consumer time to block. Should it be slower than that, its take finds the queue
    // already closed and the outcome is the same.
    std::this_thread::sleep_for(20ms);
    queue.Close();
    consumer.join();
    // The consumer thread writes taken, so it may be read only after the join.
    EXPECT_EQ(taken.outcome, Outcome::Closed);
    queue.Push(Numbered(0));
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(InterruptQueue, ATakeTimesOutOnTheQueueAlone)
{
    InterruptQueue queue(8);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(queue.Take(30ms).outcome, Outcome::TimedOut);
    EXPECT_FALSE(queue.AwaitReady(30ms));
    // The two waits of 30 ms run one after the other, so together they last at least 60 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
}

TEST(InterruptQueue, ZeroCapacityIsRefused)
{
    EXPECT_THROW(InterruptQueue(0), std::invalid_argument);
}

// Each event goes to exactly one of several consumers.
TEST(InterruptQueue, EveryEventReachesExactlyOneConsumer)
{
    constexpr std::uint64_t kEvents = 20000;
    // Room for all the events, so none is dropped even if no consumer runs before the last push; a
    // missing number then means a take lost it.
    InterruptQueue queue(kEvents);
    std::vector<std::vector<std::uint64_t>> got(4);
    std::vector<std::thread> consumers;
    for (auto& mine : got)
        consumers.emplace_back([&queue, &mine] {
            // Each thread fills its own vector, so no lock is needed. The outer vector has its
            // full size before the threads start, which keeps their references valid.
            for (;;) {
                const auto taken = queue.Take(std::nullopt);
                if (taken.outcome != Outcome::Event)
                    return;
                mine.push_back(taken.event.sequence);
            }
        });
    for (std::uint64_t i = 0; i < kEvents; ++i)
        queue.Push(Numbered(i));
    // Ends the consumers with Fail and not Close, since Close would discard what is still queued.
    // The failure comes after the last event and repeats, so all four threads see it and return.
    queue.Fail(1);
    for (auto& consumer : consumers)
        consumer.join();
    std::vector<int> seen(kEvents, 0);
    for (const auto& mine : got)
        for (std::uint64_t sequence : mine)
            ++seen[sequence];
    for (std::uint64_t i = 0; i < kEvents; ++i)
        ASSERT_EQ(seen[i], 1) << "event " << i;
}

} // namespace
