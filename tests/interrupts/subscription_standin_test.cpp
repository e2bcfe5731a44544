// Subscriptions on the stand-in library: its interrupts raised by port
// writes and by its timer, every one of them caught, and the last wait
// ended by a kick on the card's raise port.

#include <interrupt_subscription.h>

#include <LORVAN.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

using cardbench::InterruptQueue;
using cardbench::InterruptSubscription;
using namespace std::chrono_literals;
using Outcome = InterruptQueue::Outcome;

namespace {

// Card registers, relative to the card's base.
constexpr std::uint32_t kTimer = 0x1B; // n: an interrupt every n x 10 ms
constexpr std::uint32_t kData = 0x1C;  // the three bytes an interrupt delivers
constexpr std::uint32_t kRaise = 0x1F; // a write raises; a read counts raises

void EndLastWait(InterruptSubscription& irq, std::int32_t card)
{
    EXPECT_TRUE(irq.EndPendingWait([card] { RelOutPortB(card, kRaise, 0); }, 5s));
}

TEST(SubscriptionOnStandin, ADataInterruptCarriesItsBytes)
{
    auto irq = InterruptSubscription::Start(0, {.data = true});
    RelOutPortL(0, kData, 0x01CCBBAA); // the bytes, then the raise
    const auto taken = irq->Take(5s);
    ASSERT_EQ(taken.outcome, Outcome::Event);
    EXPECT_EQ(taken.event.sequence, 0u);
    EXPECT_EQ(taken.event.data, (std::array<std::uint8_t, 3>{0xAA, 0xBB, 0xCC}));
    EndLastWait(*irq, 0);
}

TEST(SubscriptionOnStandin, TheTimerForASecondLosesNoInterrupt)
{
    auto irq = InterruptSubscription::Start(1, {});
    const std::uint8_t before = static_cast<std::uint8_t>(RelInPortB(1, kRaise));
    RelOutPortB(1, kTimer, 5); // every 50 ms
    std::this_thread::sleep_for(1s);
    RelOutPortB(1, kTimer, 0);
    const std::uint8_t raised = static_cast<std::uint8_t>(RelInPortB(1, kRaise) - before);
    // The last raise may still be on its way into the queue.
    std::vector<cardbench::InterruptEvent> events;
    for (auto taken = irq->Take(200ms); taken.outcome == Outcome::Event; taken = irq->Take(200ms))
        events.push_back(taken.event);
    EXPECT_GE(events.size(), 18u);
    EXPECT_EQ(events.size(), raised);
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].sequence, i);
        EXPECT_EQ(events[i].droppedBefore, 0u);
    }
    EndLastWait(*irq, 1);
}

TEST(SubscriptionOnStandin, ACardTheLibraryDoesNotHaveFailsTheStart)
{
    try {
        InterruptSubscription::Start(7, {});
        FAIL() << "started on card 7";
    } catch (const cardbench::DriverWaitFailed& error) {
        EXPECT_EQ(error.status, 1u);
        EXPECT_STREQ(error.function, "WaitForIRQ");
    }
}

} // namespace
