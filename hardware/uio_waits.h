#pragma once

// The waits of this process on one PCI card's interrupts, delivered by
// uio_pci_generic. Every open of /dev/uioN sees every interrupt: read()
// blocks until the card's next one and returns the running count, and the
// kernel masks the card's line (INTX_DISABLE in the command register) at
// each. The line stays masked until the next wait opens it again, so it is
// open only while a wait is pending; an interrupt that comes with no wait
// pending is held by the card and dropped by the next wait, as it came before
// that wait. The library starts no thread: the waits' own threads do the
// work, as in the kernel's UIO HOWTO loop:
//
//   read(uio) -> running count      the kernel has masked INTx
//   read the data registers          once, if a data wait is pending
//   acknowledge (cards.conf ack=)    the card drops its interrupt
//   release the waits
//   (next wait) clear INTX_DISABLE   the next interrupt can come
//
// Debian 12's uio_pci_generic has no irqcontrol (writing /dev/uioN answers
// ENOSYS), so the line is opened through the sysfs config file, or by
// lorvan-run's helper for a program it started (intx_helper_client.h).
//
// ONE OWNER PER CARD. Only the program that waits on a card acknowledges it,
// reads its data and writes its command register: from its first pending
// wait until that wait's interrupt is served, the program holds an exclusive
// flock() on the card's /dev/uioN. A wait in another program meanwhile
// returns status::kCardBusy at once. A program with no wait pending holds
// nothing and reads nothing.
//
// ONE READER. The states of a card's waits in this process, all kept under
// mutex_ but the reader's read(); a wait moves the card along them on its
// own thread:
//
//   IDLE       no wait pending, no flock. A wait takes the flock (held by
//              another program: kCardBusy) -> MASKED.
//   MASKED     owned, the line taken as masked (masked_), nobody reads. A
//              wait opens the line: a card that asserts now raised its
//              interrupt before this wait and is acknowledged (one that
//              still asserts after that stays masked: kStillAsserting);
//              then the counts this open holds are drained (interrupts
//              other programs were served, and any counted before the
//              acknowledgement), then INTX_DISABLE is cleared (refused:
//              kLineNotReenabled, the cause named once). It subscribes and
//              reads -> READING.
//   READING    the line open, one wait in read() (reading_), the others
//              subscribed and asleep on releases_. A wait that comes
//              subscribes: the next interrupt is its own.
//   INTERRUPTED the kernel has masked the line (INTX_DISABLE set, which a
//              wait reads in the config file) and counted the interrupt;
//              the reader's read() returns, or has, and it has not taken
//              mutex_ yet. A wait that comes now came after that interrupt:
//              it does not subscribe, it sleeps until the release and
//              starts over (latecomers_ keep the flock meanwhile).
//   RELEASE    the reader, under mutex_: reads the data bytes, acknowledges,
//              fills every subscriber, empties the list, notes the line
//              masked, clears reading_, advances releases_ and wakes them
//              -> MASKED, or IDLE (flock given up) if no wait remains.
//   FAILED     the node ended: every pending wait and every later one gets
//              kDeviceGone; the next wait opens the node afresh.
//
// Each read releases every wait subscribed when it is served, so no wait is
// ever pending without a reader: one that comes after a release finds the
// card MASKED and reads itself.

#include "card_table.h"
#include "intx_helper_client.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace lorvan {

// The steps of a wait at which a test may stop its thread, to walk the
// interleavings of the protocol in an order of its choosing.
enum class WaitStep {
    kAcknowledgedAtOpen, // under mutex_: the card asserted, and was acknowledged before its line is opened
    kSubscribed,         // joined the pending waits
    kWaitsForRelease,    // came after the interrupt being served: waits for its release, then starts over
    kAboutToRead,        // the reader, before read()
    kReadReturned,       // the reader, read() returned an interrupt, before it takes mutex_
};

class UioWaits {
public:
    // Opens uioPath and the device's config file; on failure returns null
    // and sets status. Never destroyed: waits may be inside it until the
    // process ends.
    static UioWaits* Open(const ServedCard& card, int number, const std::string& uioPath, std::uint32_t& status);

    // Blocks until the card's next interrupt; data, if not null, gets the
    // bytes read at that interrupt. A status, 0 on an interrupt.
    std::uint32_t Wait(std::uint8_t* data);

    // Whether it has failed for good (its waits return status::kDeviceGone),
    // or its node has ended since: a fresh open serves the next wait.
    bool Failed();

    // Called at each step on the wait's thread; set before the first wait.
    void SetStepHook(std::function<void(WaitStep)> hook) { stepHook_ = std::move(hook); }

private:
    struct Subscriber {
        bool wantsData = false;
        std::uint32_t status = 0;
        std::array<std::uint8_t, kMaxDataBytes> data{};
    };

    UioWaits(const ServedCard& card, int number, int uioFd, int configFd, bool viaHelper);

    bool TakeOwnershipLocked();
    void GiveUpOwnershipLocked();
    void DrainCountedInterruptsLocked();
    bool InterruptBeingServedLocked() const;
    std::uint32_t OpenLineLocked();
    bool ReadInterrupt();
    void ReleaseLocked();
    void Acknowledge();
    bool StillAsserted() const;
    bool NodeEnded() const;
    void FailLocked(const std::string& why);
    void TellNotReenabledLocked(HelperOutcome why);
    void WakeLocked();
    void Step(WaitStep step) const
    {
        if (stepHook_)
            stepHook_(step);
    }

    const ServedCard& card_;
    const int number_;
    const int uioFd_;
    const int configFd_;
    const bool viaHelper_; // INTX_DISABLE cleared by lorvan-run's helper, not through configFd_

    std::mutex mutex_;
    std::vector<Subscriber*> subscribers_; // the pending waits, each on its caller's stack
    // Counts releases; a wait sleeps (futex) until it moves past the value it
    // saw when it subscribed.
    std::atomic<std::uint32_t> releases_{0};
    bool reading_ = false; // a wait reads the node
    bool owner_ = false;   // this process holds the card's flock
    int latecomers_ = 0;   // waits that came after the interrupt being served, until its release
    // Not known to be open: masked by the kernel at each interrupt, and
    // whatever another program left. The next wait opens it.
    bool masked_ = true;
    bool toldAsserting_ = false;
    unsigned toldNotReenabled_ = 0; // the causes named, by bit
    std::uint32_t failed_ = 0; // once set, every wait returns it
    std::function<void(WaitStep)> stepHook_;
};

} // namespace lorvan
