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
#include <sched.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace lorvan {
namespace {

// PCI configuration space: the lower byte of the status register holds the
// interrupt status (set while the device asserts INTx, masked or not).
constexpr off_t kStatusLow = 6;
constexpr std::uint8_t kInterruptStatus = 0x08;

std::uint32_t OpenStatus(int error)
{
    return error == EACCES || error == EPERM ? status::kNoUioPermission : status::kDeviceGone;
}

} // namespace

InterruptListener* InterruptListener::Start(const Card& card, int number, const std::string& uioPath,
                                            std::uint32_t& status)
{
    const int uioFd = open(uioPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (uioFd < 0) {
        status = OpenStatus(errno);
        return nullptr;
    }
    const std::string config = card.device.path + "/config";
    int configFd = open(config.c_str(), O_RDWR | O_CLOEXEC);
    // Started by lorvan-run: the file is read-only here and the helper
    // clears INTX_DISABLE (the interrupt status is readable by anyone).
    const bool viaHelper = configFd < 0 && OpenStatus(errno) == status::kNoUioPermission && HaveIntxHelper();
    if (viaHelper)
        configFd = open(config.c_str(), O_RDONLY | O_CLOEXEC);
    if (configFd < 0) {
        status = OpenStatus(errno);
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
    try {
        // Detached: it waits on the node for the life of the process.
        std::thread([listener] { listener->Run(); }).detach();
    } catch (const std::system_error&) {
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
    // A plain blocking read, as in a bare loop: waking from poll() first was
    // measurably slower. A failure on another thread cannot wake it, but the
    // one that can happen meanwhile, a configuration-space write failing,
    // means the device is gone, and the kernel then ends every read of its node.
    const bool served = releases_.load(std::memory_order_acquire) == subscribed && ReadInterrupt();
    if (served)
        ReleasePending();
    std::lock_guard lock(mutex_);
    leading_ = false;
    if (served)
        ++reenablesOwed_;
    handOver_.notify_all();
}

void InterruptListener::Run()
{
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
            handOver_.notify_all(); // Settle() may be waiting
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
        ReleasePending();
        ReenableLine();
    }
}

void InterruptListener::Settle(std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    handOver_.wait_for(lock, limit, [&] { return reenablesOwed_ == 0 || failed_; });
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

    for (const RegisterOp& op : card_.entry.ack) {
        if (op.write)
            WriteCardPort(card_, op.offset, op.bytes, op.value);
        else
            ReadCardPort(card_, op.offset, op.bytes);
    }

    for (Subscriber* s : subscribers_)
        s->data = bytes;
    ReleaseLocked();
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
