#include "interrupt_listener.h"

#include "intx_reenable.h"
#include "port_access.h"
#include "port_grants.h"
#include "status.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace lorvan {
namespace {

// PCI configuration space: the lower byte of the status register holds the
// interrupt status (set while the device asserts INTx, masked or not).
constexpr off_t kStatusLow = 6;
constexpr std::uint8_t kInterruptStatus = 0x08;

// What a refused open of the card's files means for its waits.
std::uint32_t OpenStatus(int error, std::uint32_t whenMissing)
{
    if (error == EACCES || error == EPERM)
        return status::kNoUioPermission;
    return error == ENOENT ? whenMissing : status::kDeviceGone;
}

} // namespace

InterruptListener* InterruptListener::Start(const Card& card, int number, const std::string& uioPath,
                                            std::uint32_t& status)
{
    // Opened without blocking (a test's node may be a FIFO with no writer
    // yet), then read with blocking reads.
    const int uioFd = open(uioPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (uioFd < 0) {
        status = OpenStatus(errno, status::kNoUioNode);
        return nullptr;
    }
    fcntl(uioFd, F_SETFL, fcntl(uioFd, F_GETFL) & ~O_NONBLOCK);
    const std::string config = card.device.path + "/config";
    int configFd = open(config.c_str(), O_RDWR | O_CLOEXEC);
    // Started by lorvan-run: the file is read-only here and the helper
    // clears INTX_DISABLE (the interrupt status is readable by anyone).
    const bool viaHelper =
        configFd < 0 && OpenStatus(errno, status::kDeviceGone) == status::kNoUioPermission && HaveIntxHelper();
    if (viaHelper)
        configFd = open(config.c_str(), O_RDONLY | O_CLOEXEC);
    if (configFd < 0) {
        status = OpenStatus(errno, status::kDeviceGone);
        close(uioFd);
        return nullptr;
    }
    const int kickFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (kickFd < 0) {
        status = status::kDeviceGone;
        close(configFd);
        close(uioFd);
        return nullptr;
    }
    auto* listener = new InterruptListener(card, number, uioFd, configFd, kickFd);
    listener->viaHelper_ = viaHelper;
    // The library's own thread: it takes none of the program's signals, so
    // it starts with all of them blocked (a new thread inherits the mask).
    sigset_t all, callers;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &callers);
    bool started = true;
    try {
        // Detached: it waits on the node for the life of the process.
        std::thread([listener] { listener->Run(); }).detach();
    } catch (const std::system_error&) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &callers, nullptr);
    if (!started) {
        delete listener;
        close(kickFd);
        close(configFd);
        close(uioFd);
        status = status::kDeviceGone;
        return nullptr;
    }
    status = status::kOk;
    return listener;
}

InterruptListener::InterruptListener(const Card& card, int number, int uioFd, int configFd, int kickFd)
    : card_(card), number_(number), uioFd_(uioFd), configFd_(configFd), kickFd_(kickFd)
{
}

bool InterruptListener::Failed()
{
    std::lock_guard lock(mutex_);
    return failed_ != 0;
}

std::uint32_t InterruptListener::Wait(std::uint8_t* data)
{
    Subscriber me;
    me.wantsData = data != nullptr;
    std::uint32_t subscribed = 0;
    bool lead = false;
    {
        std::unique_lock lock(mutex_);
        if (failed_)
            return failed_;
        if (!owner_ && !TakeOwnershipLocked())
            return status::kCardBusy;
        subscribers_.push_back(&me);
        subscribed = releases_.load(std::memory_order_relaxed);
        if (masked_ && !UnmaskLocked())
            FailLocked("cannot re-enable its interrupt line");
        if (!leading_ && !failed_) {
            lead = leading_ = true;
            const std::uint64_t one = 1;
            (void)!write(kickFd_, &one, sizeof one);
            handOver_.wait(lock, [&] { return listenerParked_ || failed_; });
        }
    }
    if (lead)
        Lead(subscribed);
    // Acquire: whoever released me filled me in before counting the release.
    while (releases_.load(std::memory_order_acquire) == subscribed)
        releases_.wait(subscribed, std::memory_order_acquire);
    if (me.status == status::kOk && data)
        std::copy(me.data.begin(), me.data.end(), data);
    return me.status;
}

// Reads the node for the waits until this one is released, then hands the
// reading back to the listener. The line is re-enabled by the listener too:
// its configuration-space writes are slow, and the wait returns meanwhile.
void InterruptListener::Lead(std::uint32_t subscribed)
{
    // The listener may have served an interrupt just before it stepped aside.
    // A plain blocking read, as in a bare loop. A failure on another thread
    // cannot wake it, but the one that can happen meanwhile, a configuration-
    // space write failing, means the device is gone, and the kernel then ends
    // every read of its node.
    const bool served = releases_.load(std::memory_order_acquire) == subscribed && ReadInterrupt();
    if (served)
        ReleasePending();
    std::lock_guard lock(mutex_);
    leading_ = false;
    if (served)
        ++reenablesOwed_;
    else
        GiveUpOwnershipLocked(); // the listener served it, while this wait led
    handOver_.notify_all();
}

void InterruptListener::Run()
{
    // Named, so that ps -L and /proc tell the library's threads apart.
    pthread_setname_np(pthread_self(), "lorvan-irq");
    // ioperm grants are per thread: this one needs its own for the data and
    // acknowledgement registers, taken now rather than at the first interrupt.
    if (!card_.entry.dataOffsets.empty() || !card_.entry.ack.empty())
        ThreadPortGrants().Hold(card_.base, card_.portCount);
    for (;;) {
        unsigned reenables = 0;
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                if (failed_)
                    return;
                if (reenablesOwed_ > 0) { // after a wait that led, even while the next one leads
                    reenables = reenablesOwed_;
                    break;
                }
                if (!leading_) {
                    listenerParked_ = false;
                    break;
                }
                listenerParked_ = true;
                handOver_.notify_all();
                handOver_.wait(lock);
            }
        }
        if (reenables > 0) {
            // Woken by a wait that led, the listener may have taken that
            // wait's CPU before the wait returned: let it return first, as
            // the slow configuration-space writes would otherwise delay it.
            sched_yield();
            ReenableLine();
            std::lock_guard lock(mutex_);
            reenablesOwed_ -= reenables;
            GiveUpOwnershipLocked();
            continue;
        }
        pollfd ready[2] = {{uioFd_, POLLIN, 0}, {kickFd_, POLLIN, 0}};
        if (poll(ready, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::lock_guard lock(mutex_);
            FailLocked(std::string("its UIO device failed (poll: ") + std::strerror(errno) + ")");
            return;
        }
        if (ready[1].revents & POLLIN) { // a wait leads now
            std::uint64_t kicks = 0;
            (void)!read(kickFd_, &kicks, sizeof kicks);
            continue;
        }
        if (!ReadInterrupt())
            return;
        {
            // Not the owner: the interrupt belongs to the program that waits
            // on the card, or, with none, to the next wait; only this open's
            // count has been read.
            std::lock_guard lock(mutex_);
            if (!owner_)
                continue;
        }
        ReleasePending();
        ReenableLine();
        std::lock_guard lock(mutex_);
        GiveUpOwnershipLocked();
    }
}

// One read of the node: true on an interrupt; on a failure, every wait
// (now and later) gets the device-gone status.
bool InterruptListener::ReadInterrupt()
{
    for (;;) {
        std::uint32_t count = 0;
        const ssize_t n = read(uioFd_, &count, sizeof count);
        if (n == static_cast<ssize_t>(sizeof count))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        const std::string why = n < 0 ? std::string("read: ") + std::strerror(errno) : "read: end of file";
        std::lock_guard lock(mutex_);
        FailLocked("its UIO device failed (" + why + ")");
        return false;
    }
}

void InterruptListener::ReleasePending()
{
    // Held from taking the pending waits to counting their release, so that
    // a wait subscribing meanwhile is left for the next interrupt.
    std::lock_guard lock(mutex_);

    // The data registers are read once and shared by every data wait.
    std::array<std::uint8_t, kMaxDataBytes> bytes{};
    if (std::any_of(subscribers_.begin(), subscribers_.end(), [](const Subscriber* s) { return s->wantsData; }))
        for (std::size_t i = 0; i < card_.entry.dataOffsets.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(ReadCardPort(card_, card_.entry.dataOffsets[i], 1));
    Acknowledge();
    for (Subscriber* s : subscribers_)
        s->data = bytes;
    ReleaseLocked();
}

void InterruptListener::Acknowledge()
{
    for (const RegisterOp& op : card_.entry.ack) {
        if (op.write)
            WriteCardPort(card_, op.offset, op.bytes, op.value);
        else
            ReadCardPort(card_, op.offset, op.bytes);
    }
}

void InterruptListener::ReenableLine()
{
    // A card still asserting its line would interrupt again at once, for
    // ever: with nobody waiting, leave the line masked until a wait comes.
    const bool asserted = StillAsserted();
    std::lock_guard lock(mutex_);
    if (asserted && subscribers_.empty()) {
        masked_ = true;
        if (!toldStorm_) {
            toldStorm_ = true;
            std::fprintf(stderr,
                         "lorvan: card %X (%s) still asserts its interrupt after the acknowledgement; "
                         "its line stays masked until a wait is pending (check ack= in its cards.conf "
                         "line %d)\n",
                         static_cast<unsigned>(number_), card_.device.address.c_str(), card_.entry.line);
        }
    } else if (!UnmaskLocked()) {
        FailLocked("cannot re-enable its interrupt line");
    }
}

bool InterruptListener::StillAsserted() const
{
    std::uint8_t statusLow = 0;
    return pread(configFd_, &statusLow, 1, kStatusLow) == 1 && (statusLow & kInterruptStatus);
}

// The card's flock, taken by the first pending wait. Whatever state the last
// owner left the card in, its line is taken as masked; an interrupt still
// asserted now came before any wait and is acknowledged and dropped.
bool InterruptListener::TakeOwnershipLocked()
{
    if (flock(uioFd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return false; // another program waits on the card
    owner_ = true;
    masked_ = true;
    if (StillAsserted())
        Acknowledge();
    return true;
}

// Once no wait is pending, nobody leads and nothing is owed; the process
// then no longer answers for the card.
void InterruptListener::GiveUpOwnershipLocked()
{
    if (!owner_ || !subscribers_.empty() || leading_ || reenablesOwed_ > 0)
        return;
    flock(uioFd_, LOCK_UN);
    owner_ = false;
}

bool InterruptListener::UnmaskLocked()
{
    masked_ = false;
    return viaHelper_ ? AskHelperToClearIntxDisable(card_.device.address) : ClearIntxDisable(configFd_);
}

void InterruptListener::FailLocked(const std::string& why)
{
    if (!failed_)
        std::fprintf(stderr, "lorvan: card %X (%s): %s; its waits return %u\n", static_cast<unsigned>(number_),
                     card_.device.address.c_str(), why.c_str(), static_cast<unsigned>(status::kDeviceGone));
    failed_ = status::kDeviceGone;
    for (Subscriber* s : subscribers_)
        s->status = failed_;
    ReleaseLocked();
    if (owner_) {
        flock(uioFd_, LOCK_UN);
        owner_ = false;
    }
}

void InterruptListener::ReleaseLocked()
{
    if (subscribers_.empty())
        return;
    subscribers_.clear(); // the waits' own stacks: not touched after the release
    releases_.fetch_add(1, std::memory_order_release);
    releases_.notify_all();
}

} // namespace lorvan
