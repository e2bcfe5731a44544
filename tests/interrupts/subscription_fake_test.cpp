// Subscriptions against the scripted fake, whose waits block until the
// test releases them: the wait pending when Start returns, re-armed after
// every interrupt, the last one left pending by Close, and a forked child.

#include <interrupt_subscription.h>
#include <lorvan_fake.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <dirent.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using cardbench::InterruptEvent;
using cardbench::InterruptQueue;
using cardbench::InterruptSubscription;
using namespace std::chrono_literals;
using Outcome = InterruptQueue::Outcome;

namespace {

// Raise hands these bytes over by default. They differ from each other and from zero, so a
// delivered payload cannot pass for the zeroed array of an event without data.
constexpr std::array<std::uint8_t, 3> kBytes{0xAA, 0xBB, 0xCC};

// Linux lists one entry per thread of the process under /proc/self/task; skipping names that begin
// with a dot leaves out "." and "..". The result is 0 if the directory cannot be opened.
std::size_t ThreadCount()
{
    std::size_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

// Owns the subscriptions a test starts and resets the fake around them. A test typically calls
// Start, then Raise for each interrupt, and TearDown ends whatever wait is still pending.
class SubscriptionOnFake : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::Reset();
        fake::SetCards({{0, 0xCA7D0001, 0, 0x300}, {0, 0xCA7D0002, 0, 0x320}});
    }

    // Every subscription's last wait ended, so no test leaves one behind.
    void TearDown() override
    {
        // This also runs for subscriptions whose wait a test has already ended or made fail, so
        // EndPendingWait has to report true when nothing is pending.
        for (auto& subscription : started_)
            EXPECT_TRUE(subscription->EndPendingWait([] { fake::ReleaseAllWaits(-1, 0); }, 5s));
        // The count is static, so it covers all subscriptions together. The objects are still
        // alive in started_ here: it is their waits that must be gone.
        EXPECT_EQ(InterruptSubscription::DriverWaitsPending(), 0u);
        fake::Reset();
    }

    InterruptSubscription& Start(std::int32_t card, InterruptSubscription::Options options = {})
    {
        // Growing the vector moves the pointers, not the subscriptions, so references returned
        // earlier stay valid.
        started_.push_back(InterruptSubscription::Start(card, options));
        return *started_.back();
    }

    // Releases the card's pending wait once the subscription has re-armed it.
    static void Raise(std::int32_t card, std::array<std::uint8_t, 3> data = kBytes)
    {
        // Without this the release could come before the subscription is waiting again. A failed
        // ASSERT leaves only Raise; the calling test runs on.
        ASSERT_TRUE(fake::AwaitPendingWaits(1));
        ASSERT_TRUE(fake::ReleaseWait(card, 0, data));
    }

    std::vector<std::unique_ptr<InterruptSubscription>> started_;
};

TEST_F(SubscriptionOnFake, StartReturnsWithTheWaitPendingEvenWhenTheDriverIsSlowToSetItUp)
{
    for (const bool data : {false, true}) {
        SCOPED_TRACE(data);
        // With 150 ms of set-up, a Start that returned too early would find no pending wait in the
        // check right after it.
        fake::SetWaitSetUpTime(150ms);
        fake::ClearCalls();
        InterruptSubscription& irq = Start(1, {.data = data});
        EXPECT_EQ(fake::PendingWaits(), 1u);
        EXPECT_TRUE(irq.DriverWaitPending());
        // The whole list is compared, so a second driver call during Start would fail this too.
        // ClearCalls keeps the first pass out of the second.
        EXPECT_EQ(fake::Calls(), std::vector<std::string>{data ? "WaitForIRQData(1,3)" : "WaitForIRQ(1)"});
        fake::SetWaitSetUpTime(0ms);
        // Ended inside the loop, or the next pass would count two pending waits.
        EXPECT_TRUE(irq.EndPendingWait([] { fake::ReleaseAllWaits(1, 0); }, 5s));
    }
}

TEST_F(SubscriptionOnFake, EachInterruptIsQueuedInOrderAndTheWaitReArmed)
{
    for (const bool data : {false, true}) {
        SCOPED_TRACE(data);
        InterruptSubscription& irq = Start(0, {.data = data});
        std::int64_t previous = 0;
        for (std::uint64_t i = 0; i < 5; ++i) {
            Raise(0);
            const auto taken = irq.Take(5s);
            ASSERT_EQ(taken.outcome, Outcome::Event);
            const InterruptEvent& event = taken.event;
            // Numbering begins at 0 for each subscription, so the second pass expects 0 to 4
            // again.
            EXPECT_EQ(event.sequence, i);
            EXPECT_EQ(event.hasData, data);
            // Raise passes kBytes in both passes; without the data option the event must still
            // hold zeros.
            EXPECT_EQ(event.data, data ? kBytes : decltype(kBytes){});
            EXPECT_EQ(event.droppedBefore, 0u);
            EXPECT_GT(event.timestampNs, previous);
            EXPECT_GE(event.rearmGapNs, 0);
            EXPECT_LT(event.rearmGapNs, 1'000'000'000);
            // The first event has no earlier interrupt to measure a gap from, so it must report
            // exactly 0; later ones may report up to just under a second.
            if (i == 0) {
                EXPECT_EQ(event.rearmGapNs, 0);
            }
            previous = event.timestampNs;
        }
        EXPECT_TRUE(irq.EndPendingWait([] { fake::ReleaseAllWaits(0, 0); }, 5s));
    }
}

TEST_F(SubscriptionOnFake, InterruptsCaughtBeforeAnyTakeAreKeptAndAFullQueueSaysWhatItDropped)
{
    // Seven interrupts, 0 to 6, into three places: the oldest four are dropped, and 4, 5 and 6
    // remain.
    InterruptSubscription& irq = Start(0, {.queueSize = 3});
    for (int i = 0; i < 7; ++i)
        Raise(0);
    ASSERT_TRUE(fake::AwaitPendingWaits(1)); // the seventh is queued by then
    const std::vector<InterruptEvent> events = irq.Drain();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].sequence, 4u);
    // The loss is told once, on the first event after it; the events that follow directly report
    // 0.
    EXPECT_EQ(events[0].droppedBefore, 4u);
    EXPECT_EQ(events[1].sequence, 5u);
    EXPECT_EQ(events[2].droppedBefore, 0u);
}

TEST_F(SubscriptionOnFake, TimedOutTakesLeaveNoThreadAndNoExtraDriverWait)
{
    InterruptSubscription& irq = Start(0);
    // Counted after Start, so a thread the subscription itself runs is in both numbers and only
    // growth through Take shows.
    const std::size_t threads = ThreadCount();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(irq.Take(1ms).outcome, Outcome::TimedOut);
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(fake::PendingWaits(), 1u);
    EXPECT_EQ(InterruptSubscription::DriverWaitsPending(), 1u);
}

TEST_F(SubscriptionOnFake, CloseLeavesTheLastWaitPendingUntilTheKickEndsIt)
{
    InterruptSubscription& irq = Start(0);
    Raise(0);
    // Once the wait is re-armed the first event is in the queue, so Close has something to
    // discard.
    ASSERT_TRUE(fake::AwaitPendingWaits(1));
    irq.Close();
    EXPECT_TRUE(irq.Closed());
    EXPECT_EQ(irq.Take(0ns).outcome, Outcome::Closed); // the queued one is gone
    // No time limit is given here, so a Take that ignored the close would hang the test.
    EXPECT_EQ(irq.Take(std::nullopt).outcome, Outcome::Closed);
    EXPECT_TRUE(irq.DriverWaitPending());
    EXPECT_EQ(InterruptSubscription::DriverWaitsPending(), 1u);

    // A kick that raises nothing cannot end it.
    int kicks = 0;
    // The kick is repeated every 20 ms until the 60 ms are over. Asking for two kicks rather than
    // three leaves room for late wake-ups.
    EXPECT_FALSE(irq.EndPendingWait([&] { ++kicks; }, 60ms, 20ms));
    EXPECT_GE(kicks, 2);
    EXPECT_EQ(fake::PendingWaits(), 1u);

    EXPECT_TRUE(irq.EndPendingWait([] { fake::ReleaseAllWaits(0, 0); }, 5s));
    EXPECT_FALSE(irq.DriverWaitPending());
    EXPECT_EQ(InterruptSubscription::DriverWaitsPending(), 0u);
    // Not re-armed after close.
    EXPECT_FALSE(fake::AwaitPendingWaits(1, 50ms));
}

TEST_F(SubscriptionOnFake, AFailedWaitEndsTheSubscriptionAfterItsQueuedEvents)
{
    InterruptSubscription& irq = Start(0);
    Raise(0);
    ASSERT_TRUE(fake::AwaitPendingWaits(1));
    // The failure must hit the second wait: the first has delivered event 0, which Take returns
    // before it reports status 14.
    ASSERT_TRUE(fake::ReleaseWait(0, 14));
    EXPECT_EQ(irq.Take(5s).event.sequence, 0u);
    const auto failed = irq.Take(5s);
    EXPECT_EQ(failed.outcome, Outcome::Failed);
    EXPECT_EQ(failed.status, 14u);
    EXPECT_TRUE(irq.AwaitDriverWaitEnded(5s));
    EXPECT_FALSE(fake::AwaitPendingWaits(1, 50ms));
}

TEST_F(SubscriptionOnFake, ConsumersOnSeveralThreadsGetEachEventOnce)
{
    constexpr std::uint64_t kEvents = 300;
    // Room for all 300 events, so none is dropped however far the consumers fall behind.
    InterruptSubscription& irq = Start(0, {.queueSize = kEvents});
    // Sized before the threads start, so their references stay valid. Each thread writes its own
    // vector, and they are read only after the joins, so no lock is needed.
    std::vector<std::vector<std::uint64_t>> got(3);
    std::vector<std::thread> consumers;
    for (auto& mine : got)
        consumers.emplace_back([&irq, &mine] {
            for (;;) {
                const auto taken = irq.Take(std::nullopt);
                // The failure has to reach all three consumers; one that missed it would block in
                // Take and hold up its join.
                if (taken.outcome != Outcome::Event)
                    return;
                mine.push_back(taken.event.sequence);
            }
        });
    for (std::uint64_t i = 0; i < kEvents; ++i)
        Raise(0);
    ASSERT_TRUE(fake::AwaitPendingWaits(1));
    ASSERT_TRUE(fake::ReleaseWait(0, 6)); // ends the consumers after the queue
    for (auto& consumer : consumers)
        consumer.join();
    std::vector<int> seen(kEvents, 0);
    for (const auto& mine : got)
        for (std::uint64_t sequence : mine)
            ++seen.at(sequence);
    for (std::uint64_t i = 0; i < kEvents; ++i)
        ASSERT_EQ(seen[i], 1) << "event " << i;
}

TEST_F(SubscriptionOnFake, AForkedChildIsRefusedAndTheParentGoesOn)
{
    InterruptSubscription& irq = Start(0);
    // The child gets a copy of the memory but only the thread that called fork, so its copy of the
    // subscription has no other thread behind it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int refused = 0;
        try { irq.Take(0ns); } catch (const cardbench::ForkedChild&) { ++refused; }
        try { irq.ReadyDescriptor(); } catch (const cardbench::ForkedChild&) { ++refused; }
        try { irq.DriverWaitPending(); } catch (const cardbench::ForkedChild&) { ++refused; }
        irq.Close(); // nothing of the parent's is touched
        // _exit skips destructors and the rest of the test run, which the child would otherwise
        // repeat on its copy. The exit code carries the result to the parent.
        _exit(refused == 3 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(irq.Closed());
    Raise(0);
    EXPECT_EQ(irq.Take(5s).outcome, Outcome::Event);
}

} // namespace
