#pragma once

// One PCI card's interrupts, delivered by uio_pci_generic. Every open of
// /dev/uioN sees every interrupt: read() blocks until the next one and
// returns the running count, and the kernel masks the line (INTX_DISABLE in
// the command register) at each. The waits of this process are subscribers;
// each interrupt releases every wait pending at that moment. After the
// interrupt the card is acknowledged and its line re-enabled, as the
// kernel's UIO HOWTO loop does:
//
//   read(uio) -> running count      the kernel has masked INTx
//   read the data registers          once, if a data wait is pending
//   acknowledge (cards.conf ack=)    the card drops its interrupt
//   release the waits
//   clear INTX_DISABLE in config    the next interrupt can come (unless the
//                                   card still asserts it and nobody waits)
//
// Debian 12's uio_pci_generic has no irqcontrol (writing /dev/uioN answers
// ENOSYS), so the line is re-enabled through the sysfs config file, or by
// lorvan-run's helper for a program it started (intx_reenable.h).
//
// ONE OWNER PER CARD. Only the program that waits on a card acknowledges it,
// reads its data and writes its command register: from its first pending
// wait until it has none left and has re-enabled the line, the program holds
// an exclusive flock() on the card's /dev/uioN. A wait in another program
// meanwhile returns status::kCardBusy at once. A program with no wait
// pending (an idle window) holds nothing and only reads its own count. An
// interrupt that comes while no program owns the card stays masked by the
// kernel; the next owner acknowledges it (it came before any wait) before it
// re-enables the line.
//
// THE READER HAND-OVER (leader/follower). Two kinds of threads read the
// node: the card's listener thread, and a wait that leads. A wait that leads
// reads the node on its own thread, so that the interrupt wakes the waiting
// thread directly, as in a bare read loop; the listener reads for the waits
// that come later and when no wait is pending.
//
// Fields, all guarded by mutex_ except releases_:
//   subscribers_     the pending waits (each on its caller's stack)
//   releases_        counts releases; a wait sleeps (futex) until it moves
//                    past the value it saw when it subscribed
//   leading_         a wait reads the node
//   listenerParked_  the listener has stepped aside and does not read
//   reenablesOwed_   interrupts a leader served, whose line the listener re-enables
//   owner_           this process holds the card's flock
//
// Steps:
//   1. Subscribe (wait): take ownership if not held (busy: return), add the
//      subscriber, note releases_.
//   2. Lead (wait): if nobody leads, set leading_, wake the listener out of
//      poll() through kickFd_ and sleep until listenerParked_.      [H1]
//   3. Read (leader, unlocked): unless released meanwhile, read() the node.
//   4. Release (whoever read): read the data bytes, acknowledge, fill every
//      subscriber, empty the list, advance releases_ and wake them. [H3]
//   5. Hand back (leader): clear leading_, owe a re-enable if it served,
//      wake the listener, and wait for the own release as in 1.     [H2]
//   6. Listener: re-enable what is owed (even while a next wait leads),
//      park while a wait leads, otherwise poll() and read for the waits.
//   7. Give up ownership (listener): once no wait is pending, nobody leads
//      and nothing is owed.
// A failure (the node ends, a config write fails) releases every wait with
// status::kDeviceGone and ends the listener; the next wait starts a fresh one.

#include "card_table.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace lorvan {

class InterruptListener {
public:
    // Opens uioPath and the device's config file and starts the listener
    // thread with every signal blocked; on failure returns null and sets
    // status. Never destroyed: waits may be inside it until the process ends.
    static InterruptListener* Start(const Card& card, int number, const std::string& uioPath,
                                    std::uint32_t& status);

    // Blocks until the card's next interrupt; data, if not null, gets the
    // bytes read at that interrupt. A status, 0 on an interrupt.
    std::uint32_t Wait(std::uint8_t* data);

    // Whether it has failed for good (its waits return status::kDeviceGone).
    bool Failed();

private:
    struct Subscriber {
        bool wantsData = false;
        std::uint32_t status = 0;
        std::array<std::uint8_t, kMaxDataBytes> data{};
    };

    InterruptListener(const Card& card, int number, int uioFd, int configFd, int kickFd);

    void Run();
    bool ReadInterrupt();
    void Lead(std::uint32_t subscribed);
    void ReleasePending();
    void Acknowledge();
    void ReenableLine();
    bool StillAsserted() const;
    bool TakeOwnershipLocked();
    void GiveUpOwnershipLocked();
    bool UnmaskLocked();
    void FailLocked(const std::string& why);
    void ReleaseLocked();

    const Card& card_;
    const int number_;
    const int uioFd_;
    const int configFd_;
    const int kickFd_; // an eventfd: a wait that leads wakes the listener from poll() with it
    bool viaHelper_ = false; // INTX_DISABLE cleared by lorvan-run's helper, not through configFd_

    std::mutex mutex_;
    std::vector<Subscriber*> subscribers_;
    std::atomic<std::uint32_t> releases_{0};
    std::condition_variable handOver_;
    bool leading_ = false;
    bool listenerParked_ = false;
    unsigned reenablesOwed_ = 0;
    bool owner_ = false;
    // Left masked by the storm guard, or not known to be enabled: another
    // program may have left the line masked. The next wait re-enables it.
    bool masked_ = true;
    bool toldStorm_ = false;
    std::uint32_t failed_ = 0; // once set, every wait returns it
};

} // namespace lorvan
