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
// lorvan-run's helper for a program it started (intx_reenable.h).
//
// ONE OWNER PER CARD. Only the program that waits on a card acknowledges it,
// reads its data and writes its command register: from its first pending
// wait until that wait's interrupt is served, the program holds an exclusive
// flock() on the card's /dev/uioN. A wait in another program meanwhile
// returns status::kCardBusy at once. A program with no wait pending holds
// nothing and reads nothing.
//
// ONE READER. The steps of a wait; all but the read run under mutex_:
//   1. Own: if the process does not own the card, take the flock (held by
//      another program: kCardBusy), and read away the interrupts this open
//      saw while others owned the card (the line is masked meanwhile).
//   2. Subscribe: join subscribers_ and note releases_.
//   3. Open the line, if masked_: a card that asserts its interrupt now
//      raised it before this wait and is acknowledged; one that still
//      asserts after that is not opened (it would interrupt at once, for
//      ever), and the wait returns status::kStillAsserting. Else clear
//      INTX_DISABLE; if that is refused (the config write, or lorvan-run's
//      helper), the line stays masked and the wait returns
//      status::kLineNotReenabled, the cause named once.
//   4. Read, unless another wait reads (reading_): the wait reads the node
//      on its own thread, so that the interrupt wakes a waiting thread
//      directly, as in a bare read loop. The others sleep on releases_.
//   5. Release (the reader): read the data bytes, acknowledge, fill every
//      subscriber, empty the list, note the line masked, clear reading_,
//      give up the flock, advance releases_ and wake them.
// Each read releases every wait pending when it is served, so no wait is
// ever pending without a reader: one that subscribes after a release finds
// reading_ clear and reads itself.
// A failure of the node (it ends) releases every wait with
// status::kDeviceGone; the next wait opens the node afresh.

#include "card_table.h"
#include "intx_helper_client.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace lorvan {

class UioWaits {
public:
    // Opens uioPath and the device's config file; on failure returns null
    // and sets status. Never destroyed: waits may be inside it until the
    // process ends.
    static UioWaits* Open(const Card& card, int number, const std::string& uioPath, std::uint32_t& status);

    // Blocks until the card's next interrupt; data, if not null, gets the
    // bytes read at that interrupt. A status, 0 on an interrupt.
    std::uint32_t Wait(std::uint8_t* data);

    // Whether it has failed for good (its waits return status::kDeviceGone),
    // or its node has ended since: a fresh open serves the next wait.
    bool Failed();

private:
    struct Subscriber {
        bool wantsData = false;
        std::uint32_t status = 0;
        std::array<std::uint8_t, kMaxDataBytes> data{};
    };

    UioWaits(const Card& card, int number, int uioFd, int configFd, bool viaHelper);

    bool TakeOwnershipLocked();
    void GiveUpOwnershipLocked();
    void ReadAwayUnseenInterrupts();
    std::uint32_t OpenLineLocked();
    bool ReadInterrupt();
    void ReleaseLocked();
    void Acknowledge();
    bool StillAsserted() const;
    bool NodeEnded() const;
    void FailLocked(const std::string& why);
    void TellNotReenabledLocked(HelperOutcome why);
    void WakeLocked();

    const Card& card_;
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
    // Not known to be open: masked by the kernel at each interrupt, and
    // whatever another program left. The next wait opens it.
    bool masked_ = true;
    bool toldAsserting_ = false;
    unsigned toldNotReenabled_ = 0; // the causes named, by bit
    std::uint32_t failed_ = 0; // once set, every wait returns it
};

} // namespace lorvan
