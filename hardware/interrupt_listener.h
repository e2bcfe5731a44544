#pragma once

// One PCI card's interrupts, delivered by uio_pci_generic: a listener thread
// blocks in read() on the card's /dev/uioN, and the waits are its
// subscribers. Each interrupt releases every wait pending at that moment;
// then the card is acknowledged and its line re-enabled, as the kernel's
// UIO HOWTO loop does:
//
//   read(uio) -> running count      the kernel has masked INTx
//   read the data registers          once, if a data wait is pending
//   acknowledge (cards.conf ack=)    the card drops its interrupt
//   release the waits
//   clear INTX_DISABLE in config    the next interrupt can come (unless the
//                                   card still asserts it and nobody waits)
//
// The first wait to come while nobody else reads the node reads it itself
// (it leads), so that the interrupt wakes the waiting thread directly, as in
// a bare read loop; the listener steps aside meanwhile, and reads for the
// waits that come later and when no wait is pending (an interrupt then is
// acknowledged and dropped). A wait that led returns as soon as it has
// released the waits, and leaves re-enabling the line (slow configuration-
// space writes) to the listener. Other waits sleep on a release count, not
// on a mutex: a release is one futex wake and a released wait returns at once.
//
// Debian 12's uio_pci_generic has no irqcontrol (writing /dev/uioN answers
// ENOSYS), so the line is re-enabled through the sysfs config file, or by
// lorvan-run's helper for a program it started (intx_reenable.h).

#include "card_table.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace lorvan {

class InterruptListener {
public:
    // Opens uioPath and the device's config file and starts the listener
    // thread; on failure returns null and sets status. Never destroyed.
    static InterruptListener* Start(const Card& card, int number, const std::string& uioPath,
                                    std::uint32_t& status);

    // Blocks until the card's next interrupt; data, if not null, gets the
    // bytes read at that interrupt. A status, 0 on an interrupt.
    std::uint32_t Wait(std::uint8_t* data);

    // Returns once the listener has done what it owes for interrupts that
    // waits have served, or after limit.
    void Settle(std::chrono::milliseconds limit);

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
    void ReenableLine();
    bool StillAsserted() const;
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
    std::vector<Subscriber*> subscribers_; // pending waits
    // Counts releases of subscribers_. A wait sleeps until it moves past the
    // value it saw when it subscribed; only the holder of mutex_ moves it.
    std::atomic<std::uint32_t> releases_{0};
    // Who reads the node: a wait that leads, or else the listener, which
    // parks (listenerParked_) while a wait leads.
    std::condition_variable handOver_;
    bool leading_ = false;
    bool listenerParked_ = false; // true while the listener does not read the node
    unsigned reenablesOwed_ = 0; // interrupts that waits served, whose line the listener re-enables
    // Left masked by the storm guard; at the start, because an earlier
    // process may have left the line masked (the kernel masks it at each
    // interrupt): the first wait re-enables it.
    bool masked_ = true;
    bool toldStorm_ = false;
    std::uint32_t failed_ = 0;             // once set, every wait returns it
};

} // namespace lorvan
