// The wait protocol of uio_waits.h, walked step by step: each wait runs on
// a thread of its own and the test stops it at the protocol's steps
// (UioWaits::SetStepHook) to place an interrupt or another wait exactly
// where an interleaving needs it. Nothing here sleeps to order threads.

#include "fake_sysfs.h"
#include "lorvan_status.h"
#include "uio_waits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace lorvan;
using namespace std::chrono_literals;

constexpr const char* kAddress = "0000:00:03.0";

// What a wait's thread has reached: "reader:AboutToRead", "late:returned".
class Steps {
public:
    // Runs action on the thread named who when it reaches step, once,
    // before the step is recorded.
    void At(const std::string& who, WaitStep step, std::function<void()> action)
    {
        std::lock_guard lock(mutex_);
        actions_[who + ":" + Name(step)] = std::move(action);
    }

    void Reached(const std::string& who, const std::string& what)
    {
        std::function<void()> action;
        {
            std::lock_guard lock(mutex_);
            if (auto found = actions_.find(who + ":" + what); found != actions_.end()) {
                action = std::move(found->second);
                actions_.erase(found);
            }
        }
        if (action)
            action();
        std::lock_guard lock(mutex_);
        seen_.push_back(who + ":" + what);
        changed_.notify_all();
    }

    // The first of these that who reaches; the time-out only keeps a broken
    // run from hanging.
    std::string AwaitAny(const std::string& who, const std::vector<std::string>& any)
    {
        std::unique_lock lock(mutex_);
        std::string found;
        changed_.wait_for(lock, 20s, [&] {
            for (const std::string& s : seen_)
                for (const std::string& what : any)
                    if (s == who + ":" + what) {
                        found = what;
                        return true;
                    }
            return false;
        });
        return found;
    }

    static std::string Name(WaitStep step)
    {
        switch (step) {
        case WaitStep::kAcknowledgedAtOpen: return "AcknowledgedAtOpen";
        case WaitStep::kSubscribed: return "Subscribed";
        case WaitStep::kWaitsForRelease: return "WaitsForRelease";
        case WaitStep::kAboutToRead: return "AboutToRead";
        case WaitStep::kReadReturned: return "ReadReturned";
        }
        return "?";
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::function<void()>> actions_;
    std::vector<std::string> seen_;
};

thread_local std::string who = "test";

// One card bound to UIO, without ports (no ack= or data=), its node a FIFO.
struct OneCard {
    FakeSysfs sysfs;
    ServedCard card{Card{}};
    int writer = -1;
    UioWaits* waits = nullptr;
    Steps steps;

    OneCard()
    {
        sysfs.Add({.address = kAddress, .device = 1, .bars = {{0xc000, 0xc0ff, kIoBarFlags}}, .uio = 0});
        writer = sysfs.MakeUioNode(0);
        card.pci = true;
        card.portCount = 0x100;
        card.entry.kind = CardEntry::Kind::Pci;
        card.device = *ReadPciDevice(sysfs.DevicePath(kAddress).string(), kAddress);
        std::uint32_t status = 0;
        waits = UioWaits::Open(card, 0, sysfs.DevRoot() + "/uio0", status);
        if (!waits)
            std::abort();
        Kept().push_back(waits); // never destroyed, as in the library
        waits->SetStepHook([this](WaitStep step) { steps.Reached(who, Steps::Name(step)); });
    }
    ~OneCard() { close(writer); }

    // What uio_pci_generic does at an interrupt: masks the line, counts it.
    void Interrupt()
    {
        sysfs.SetConfigByte(kAddress, 5, sysfs.ConfigByte(kAddress, 5) | 0x04);
        static std::uint32_t count = 0;
        ++count;
        ASSERT_EQ(write(writer, &count, sizeof count), 4);
    }

    std::thread StartWait(const std::string& name, std::uint32_t& status)
    {
        return std::thread([this, name, &status] {
            who = name;
            status = waits->Wait(nullptr);
            steps.Reached(name, "returned");
        });
    }

    static std::vector<UioWaits*>& Kept()
    {
        static auto* kept = new std::vector<UioWaits*>;
        return *kept;
    }
};

// A second wait comes while the reader reads: before the interrupt it is
// released by it; once the reader's read() has returned, the interrupt came
// before the wait was called, and the next one serves it.
TEST(UioWaitProtocol, AWaitIsReleasedOnlyByAnInterruptThatCameAfterItWasCalled)
{
    struct Case {
        const char* what;
        WaitStep lateArrivesAt; // the reader's step at which the second wait comes
        bool servedByTheFirst;
    };
    const Case cases[] = {
        {"before the interrupt", WaitStep::kAboutToRead, true},
        {"after the reader's read() returned, before its release", WaitStep::kReadReturned, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneCard card;
        std::uint32_t readerStatus = 0xDEAD, lateStatus = 0xDEAD;
        std::thread late;
        card.steps.At("reader", c.lateArrivesAt, [&] {
            late = card.StartWait("late", lateStatus);
            // Its move made: subscribed, or waiting for the release.
            EXPECT_NE(card.steps.AwaitAny("late", {"Subscribed", "WaitsForRelease"}), "");
        });
        std::thread reader = card.StartWait("reader", readerStatus);
        EXPECT_EQ(card.steps.AwaitAny("reader", {"AboutToRead"}), "AboutToRead");
        card.Interrupt();
        reader.join();
        EXPECT_EQ(readerStatus, 0u);
        const std::string next = card.steps.AwaitAny("late", {"returned", "AboutToRead"});
        if (c.servedByTheFirst) {
            EXPECT_EQ(next, "returned");
        } else {
            EXPECT_EQ(next, "AboutToRead") << "released by the interrupt that came before it was called";
            if (next == "AboutToRead") {
                EXPECT_EQ(card.sysfs.ConfigByte(kAddress, 5), 0x00) << "its line opened again";
                card.Interrupt();
            }
        }
        late.join();
        EXPECT_EQ(lateStatus, 0u);
    }
}

// The last owner ended with the line open; the card asserts when the next
// wait comes, and the kernel counts that interrupt just before the wait's
// acknowledgement makes the card drop it. It came before the wait: drained.
TEST(UioWaitProtocol, InterruptsCountedBeforeTheAcknowledgementAreDrainedBeforeTheLineOpens)
{
    OneCard card;
    card.sysfs.SetConfigByte(kAddress, 5, 0x00); // left open
    card.sysfs.SetConfigByte(kAddress, 6, 0x08); // the card asserts INTx
    card.steps.At("wait", WaitStep::kAcknowledgedAtOpen, [&] {
        card.Interrupt();
        card.sysfs.SetConfigByte(kAddress, 6, 0x00); // acknowledged: dropped
    });
    int countsAtRead = -1;
    card.steps.At("wait", WaitStep::kAboutToRead, [&] { ioctl(card.writer, FIONREAD, &countsAtRead); });
    std::uint32_t status = 0xDEAD;
    std::thread wait = card.StartWait("wait", status);
    EXPECT_EQ(card.steps.AwaitAny("wait", {"AboutToRead", "returned"}), "AboutToRead");
    EXPECT_EQ(countsAtRead, 0) << "the interrupt counted before the acknowledgement is still there to read";
    EXPECT_EQ(card.sysfs.ConfigByte(kAddress, 5), 0x00) << "the line opened";
    card.Interrupt();
    wait.join();
    EXPECT_EQ(status, 0u);
}

} // namespace
