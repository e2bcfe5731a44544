// Interrupts of the stand-in's cards: waits blocked in the library, raises by
// writing 1Fh or by the timer at 1Bh, and port calls going on meanwhile.

#include "background_call.h"

#include <LORVAN.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace {

using namespace std::chrono_literals;
using Data = std::array<std::uint8_t, 3>;

// Indexed by card number, so only 0 and 1 may be used. Card 0's ports end at 31Fh, directly below
// card 1's. The constants that follow are offsets to add to a base: card 1's timer is 320h + 1Bh =
// 33Bh.
constexpr std::uint32_t kBase[] = {0x300, 0x320};
constexpr std::uint32_t kTimer = 0x1B;
constexpr std::uint32_t kData = 0x1C;
constexpr std::uint32_t kRaise = 0x1F;

std::unique_ptr<BackgroundCall> StartWait(std::int32_t card)
{
    return std::make_unique<BackgroundCall>([card] { return WaitForIRQ(card); });
}

// A data wait with the buffer it fills. The EEh bytes are a marker: if they are still there
// afterwards, the call wrote nothing.
struct DataWait {
    std::shared_ptr<Data> data = std::make_shared<Data>(Data{0xEE, 0xEE, 0xEE});
    std::unique_ptr<BackgroundCall> call;
};

DataWait StartDataWait(std::int32_t card, std::uint32_t count = 3, bool nullBuffer = false)
{
    DataWait wait;
    // The closure holds its own reference to the buffer, so the library's pointer stays valid for
    // as long as the closure lives, even if the DataWait's own reference goes first.
    wait.call = std::make_unique<BackgroundCall>([card, count, nullBuffer, data = wait.data] {
        return WaitForIRQData(card, count, nullBuffer ? nullptr : data->data());
    });
    return wait;
}

// Reading 1Fh gives the number of raises so far. It is one byte and wraps from 255 to 0, so
// compare two readings only by their difference cast back to a byte. The card is not checked
// before it indexes kBase.
std::uint8_t RaisedCount(std::int32_t card)
{
    return static_cast<std::uint8_t>(InPortB(kBase[card] + kRaise));
}

TEST(StandinInterrupts, OneRaiseEndsEveryWaitPendingOnThatCardOnly)
{
    std::vector<std::unique_ptr<BackgroundCall>> plain0, plain1;
    std::vector<DataWait> data0, data1;
    for (int i = 0; i < 3; ++i) {
        plain0.push_back(StartWait(0));
        data0.push_back(StartDataWait(0));
        plain1.push_back(StartWait(1));
        data1.push_back(StartDataWait(1));
    }
    std::vector<BackgroundCall*> all0, all1;
    for (auto& w : plain0) all0.push_back(w.get());
    for (auto& w : data0) all0.push_back(w.call.get());
    for (auto& w : plain1) all1.push_back(w.get());
    for (auto& w : data1) all1.push_back(w.call.get());
    // Every wait must be pending before the raise, as a raise does not end a wait that starts
    // after it.
    for (BackgroundCall* w : all0) ASSERT_TRUE(w->AwaitBlocked());
    for (BackgroundCall* w : all1) ASSERT_TRUE(w->AwaitBlocked());

    // Port calls go on while the waits block.
    for (std::uint32_t i = 0; i < 1000; ++i) {
        // Port 304h is card 0's, and offset 8 on card 1 is 328h. Neither write reaches a 1Fh
        // register, so no wait may end here.
        OutPortL(0x304, i);
        RelOutPort(1, 8, static_cast<std::uint16_t>(i));
        ASSERT_EQ(InPortL(0x304), i);
        ASSERT_EQ(RelInPort(1, 8), static_cast<std::uint16_t>(i));
    }
    for (BackgroundCall* w : all0) EXPECT_FALSE(w->Finished());

    // One 32-bit write stores the data bytes 1Ch..1Eh, then raises at 1Fh.
    const std::uint8_t before = RaisedCount(0);
    // The low byte goes to the lowest port: 11h to 1Ch, 22h to 1Dh, 33h to 1Eh and 00h to 1Fh. The
    // write raises even though the byte for 1Fh is zero.
    OutPortL(kBase[0] + kData, 0x00332211);
    for (BackgroundCall* w : all0) {
        ASSERT_TRUE(w->AwaitFinished());
        EXPECT_EQ(w->Status(), 0u);
    }
    for (const DataWait& w : data0) EXPECT_EQ(*w.data, (Data{0x11, 0x22, 0x33}));
    EXPECT_EQ(RaisedCount(0), static_cast<std::uint8_t>(before + 1));
    for (BackgroundCall* w : all1) EXPECT_FALSE(w->Finished());

    // Data bytes are taken as they were at the raise, not as they are when
    // the waiting threads get to run again.
    RelOutPort(1, kData, 0xFFEE);
    // With the 16-bit write before it, the data bytes are now EEh, FFh, C0h.
    RelOutPortB(1, kData + 2, 0xC0);
    RelOutPortB(1, kRaise, 0);
    RelOutPortL(1, kData, 0); // new bytes, and another raise
    for (BackgroundCall* w : all1) {
        ASSERT_TRUE(w->AwaitFinished());
        EXPECT_EQ(w->Status(), 0u);
    }
    // Zeros here would mean that a wait had read the registers after the second raise overwrote
    // them.
    for (const DataWait& w : data1) EXPECT_EQ(*w.data, (Data{0xEE, 0xFF, 0xC0}));
}

TEST(StandinInterrupts, AWaitStartedAfterARaiseWaitsForTheNext)
{
    // No wait is pending, so this raise must not be remembered: the wait started next has to
    // block.
    OutPortB(kBase[0] + kRaise, 0);
    DataWait late = StartDataWait(0);
    ASSERT_TRUE(late.call->AwaitBlocked());

    OutPortL(kBase[0] + kData, 0x00030201);
    ASSERT_TRUE(late.call->AwaitFinished());
    EXPECT_EQ(late.call->Status(), 0u);
    EXPECT_EQ(*late.data, (Data{1, 2, 3}));
}

#if !defined(_WIN32)
// A thread cancelled while it waits ends only once the wait has returned:
// ended inside it, it would leave its entry in the card's list on a dead stack.
TEST(StandinInterrupts, ACancelledWaitingThreadEndsOnlyOnceItsWaitHasReturned)
{
    struct Call {
        // Atomic because the test reads it while the other thread may still be writing it. DEADh
        // means that the wait has not returned.
        std::atomic<std::uint32_t> status{0xDEAD};
    } call;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, [](void* arg) -> void* {
        static_cast<Call*>(arg)->status = WaitForIRQ(0);
        pthread_testcancel(); // the cancellation comes here, after the library
        return nullptr;
    }, &call), 0);
    auto other = StartWait(0); // listed after it
    ASSERT_TRUE(other->AwaitBlocked());
    // The raw thread has no BackgroundCall to ask whether it is blocked, so a pause gives it time
    // to enter the wait.
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(pthread_cancel(thread), 0);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(call.status, 0xDEADu) << "still waiting";
    OutPortB(kBase[0] + kRaise, 0);
    void* result = nullptr;
    ASSERT_EQ(pthread_join(thread, &result), 0);
    // A null result would mean that the thread ran past pthread_testcancel with no cancellation
    // pending.
    EXPECT_EQ(result, PTHREAD_CANCELED);
    EXPECT_EQ(call.status, 0u);
    // The same raise must also reach the wait listed after the cancelled one.
    ASSERT_TRUE(other->AwaitFinished());
    EXPECT_EQ(other->Status(), 0u);
}
#endif

TEST(StandinInterrupts, WaitsFailAtOnceOnBadCardOrArguments)
{
    struct Case {
        const char* what;
        std::int32_t card;
        std::uint32_t count;
        bool nullBuffer;
    };
    // Each case has a single bad argument, so a failure can be put down to that one.
    const Case cases[] = {
        {"no card 2", 2, 3, false},      {"no card -1", -1, 3, false},
        {"count 0", 0, 0, false},        {"count 2", 0, 2, false},
        {"count 4", 1, 4, false},        {"null buffer", 1, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataWait wait = StartDataWait(c.card, c.count, c.nullBuffer);
        ASSERT_TRUE(wait.call->AwaitFinished());
        EXPECT_NE(wait.call->Status(), 0u);
        EXPECT_EQ(*wait.data, (Data{0xEE, 0xEE, 0xEE}));
    }
    for (std::int32_t card : {2, -1, INT32_MAX, INT32_MIN}) {
        auto wait = StartWait(card);
        ASSERT_TRUE(wait->AwaitFinished());
        EXPECT_NE(wait->Status(), 0u);
    }
}

TEST(StandinInterrupts, TimerRaisesRepeatedlyUntilSetToZero)
{
    const std::uint32_t timer = kBase[1] + kTimer;
    const std::uint8_t start = RaisedCount(1);
    const std::uint8_t otherCard = RaisedCount(0);
    OutPortB(timer, 2); // every 20 ms
    EXPECT_EQ(InPortB(timer), 2);

    // No check for being blocked here: the running timer may end the wait before it could be seen.
    auto wait = StartWait(1);
    ASSERT_TRUE(wait->AwaitFinished());
    EXPECT_EQ(wait->Status(), 0u);

    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The cast keeps the difference right across a wrap: from 254 to 2 is -252, which becomes 4.
    while (static_cast<std::uint8_t>(RaisedCount(1) - start) < 4 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_GE(static_cast<std::uint8_t>(RaisedCount(1) - start), 4);

    OutPortB(timer, 0);
    EXPECT_EQ(InPortB(timer), 0);
    const std::uint8_t stopped = RaisedCount(1);
    std::this_thread::sleep_for(100ms); // five periods
    EXPECT_EQ(RaisedCount(1), stopped);
    EXPECT_EQ(RaisedCount(0), otherCard);
}

TEST(StandinInterruptsDeathTest, ProcessExitsCleanlyWithWaitsBlockedAndTimerRunning)
{
    // This style runs the test binary afresh for the child instead of continuing in a plain fork,
    // which would carry over only the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit does not destroy the block's locals, so both waits are still blocked while the
    // process shuts down. Exit code 3 means they never got that far.
    EXPECT_EXIT(
        {
            // A hang at exit ends as a failure, not a stuck test.
            std::thread([] {
                std::this_thread::sleep_for(20s);
                // _Exit skips exit handlers and static destructors, so it ends the process even
                // when those are what hangs.
                std::_Exit(4);
            }).detach();
            OutPortB(kBase[0] + kTimer, 1);
            BackgroundCall plain([] { return WaitForIRQ(1); });
            auto data = std::make_shared<Data>();
            BackgroundCall withData([data] { return WaitForIRQData(1, 3, data->data()); });
            if (!plain.AwaitBlocked() || !withData.AwaitBlocked())
                std::exit(3);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
